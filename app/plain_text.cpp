/*
 * Makes Qt show text literally, by label format, escaping or doubled placeholders.
 */
#include "app/plain_text.h"

#include <QLabel>
#include <QTextDocument>

QLabel* NewTextLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  // The default, Qt::AutoText, would guess the format from the text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString PlainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

// Qt shows "[*][*]" as "[*]".
QString PlainWindowTitle(const QString& text) {
  // replace() edits in place, hence the copy.
  return QString(text).replace("[*]", "[*][*]");
}
