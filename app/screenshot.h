#pragma once
// vardok-viewer --screenshot OUT.png [FILE]: the first frame of the view, as at start-up or
// after reading FILE, written as a PNG (also when FILE cannot be read: then as at start-up).

#include <optional>

#include <QString>

// Exit status: 0 read without a message (or no file), 1 read with messages, 2 the file could
// not be opened or has a wrong signature, 3 no picture (no rendering context, or OUT not
// written). Messages go to stderr. Needs a QApplication.
int TakeScreenshot(const QString& outPng, const std::optional<QString>& geodataFile);
