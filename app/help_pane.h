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
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;    // RichEdit1KeyDown: clears every key
  void keyReleaseEvent(QKeyEvent* event) override;  // RichEdit1KeyPress: clears every character
  void inputMethodEvent(QInputMethodEvent* event) override;
};
