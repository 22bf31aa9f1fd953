#pragma once
// File and folder names come from the user's disk and from geodata packs passed between people,
// so text that carries one is shown as the characters it holds. Qt would read text that looks
// like markup as rich text (in a label, a message box or a tooltip) and "[*]" in a window title
// as the place of its modified mark. Every label, tooltip and window title that may carry a name
// is made or set through here; message boxes are made in one place, QtUserDialogs::ShowMessage,
// in plain text.

#include <QString>

class QLabel;
class QWidget;

// A label that shows its text as plain text.
QLabel* NewTextLabel(QWidget* parent, const QString& text = {});

// The tooltip that shows `text` as it is. A tooltip has no plain format: text that Qt would take
// for markup is turned into markup that shows it, its spaces kept as a plain tooltip keeps them.
QString PlainToolTip(const QString& text);

// The window title that shows `text` as it is.
QString PlainWindowTitle(const QString& text);
