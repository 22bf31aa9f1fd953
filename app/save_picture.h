#pragma once
// Ctrl+S in either window: the view's picture saved where the user says, as --screenshot writes
// it. This is the only file a window writes, and only when asked.

#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include "app/user_dialogs.h"

// Writes the picture to a temporary file next to `path` that replaces `path` only once all of it
// is written and flushed. Returns the reason when it fails (empty when written); the temporary
// file is then removed.
QString WritePng(const QImage& image, const QString& path);

// Asks for a name (a fresh save dialog), refuses one that does not end in .png or that is one of
// the `shown` files (OutputClash), and writes `picture` there through a temporary file renamed
// into place (WritePng). A refusal or a failed write is a message box titled `title`, and leaves
// no file.
void SavePicture(UserDialogs& dialogs, const QString& title, const QImage& picture,
                 const std::vector<std::string>& shown);
