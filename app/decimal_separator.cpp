/*
 * Asks Qt for the system locale's separator; an empty or non-Latin-1 one ends as '.'.
 */
#include "app/decimal_separator.h"

#include <QLocale>
#include <QString>

char SystemDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  const char latin1 = point.isEmpty() ? '\0' : point.front().toLatin1();
  return latin1 != '\0' ? latin1 : '.';
}
