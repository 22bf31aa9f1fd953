#include "app/help_pane.h"

#include <QKeyEvent>
#include <QScrollBar>

QStringList HelpPaneLines() {
  return {
      "Вьюер для серверных файлов",
      "геодаты Vardok. (alfa v0.1.2)",
      "",
      "Управление:",
      "правая и левая кнопка мыши - ",
      "вращение;",
      "колесо - приближение/удаление;",
      "F2 - статическая или подвижная камера;",
      "курсор, PgUp, PgDown, Shift",
      "",
      "Цвета:",
      "Уровень воды - синий",
      "0000 - зеленый",
      "0040 - кирпичный",
      "0041-0079 - желтый",
      "",
      "2026, Vardok geodata viewer",
  };
}

HelpPane::HelpPane(QWidget* parent) : QTextEdit(parent) {
  setObjectName("RichEdit1");
  QFont font({"DejaVu Sans", "Liberation Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);
  // A raised bevel with a 4-pixel inner border and no border line; the face colour behind the text.
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  setViewportMargins(4, 4, 4, 4);
  document()->setDocumentMargin(1);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, colours.color(QPalette::Window));
  setPalette(colours);
  setAutoFillBackground(true);
  setLineWrapMode(QTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setPlainText(HelpPaneLines().join('\n'));
  // The mouse selects; nothing edits: not keys, middle-click paste or drops. No context menu.
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setContextMenuPolicy(Qt::NoContextMenu);
  setFocusPolicy(Qt::StrongFocus);
}

void HelpPane::keyPressEvent(QKeyEvent* event) {
  event->ignore();
}
