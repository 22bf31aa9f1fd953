#pragma once
// The help pane RichEdit1: a fixed text that the mouse can select and scroll, but that no key
// edits, moves through or copies. Keys it refuses go on to the window unhandled.

#include <QStringList>
#include <QTextEdit>

// The pane's lines, in order.
QStringList HelpPaneLines();

class HelpPane : public QTextEdit {
 public:
  explicit HelpPane(QWidget* parent);

 protected:
  // RichEdit1KeyDown and RichEdit1KeyPress: every key and character is refused, so none edits
  // the text, moves the caret, scrolls or reaches the clipboard.
  void keyPressEvent(QKeyEvent* event) override;
};
