// File and folder names shown as the characters they hold, however much they look like markup,
// in every place the two windows show one.

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include "app/main_window.h"
#include "app/plain_text.h"
#include "app/viewer_windows.h"
#include "app/world_window.h"
#include "tests/geodata/geodata_bytes.h"

namespace {

// Names Qt would take for markup (or for an escape of it), a mnemonic's '&', and a title's
// modified mark.
const QString kNames[] = {
    "<font color=#ff0000 size=7>RED_conv.dat",
    "<img src=x>_conv.dat",
    "<a href=y>z_conv.dat",
    "a&b_conv.dat",
    "&lt;_conv.dat",
    "[*]_conv.dat",
};

// What a label shows: its text, read as markup where its format says so or, left to Qt, where
// the text looks like markup (as tooltips and message boxes are shown too).
QString Shown(const QLabel& label) {
  const Qt::TextFormat format = label.textFormat();
  if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label.text())))
    return label.text();
  QTextDocument document;
  document.setHtml(label.text());
  return document.toPlainText();
}

// Every label of `window` shows its text as plain text, but `markup`, which holds no name.
void ExpectPlainLabels(const QWidget& window, const QLabel* markup = nullptr) {
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label != markup) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText)
          << window.objectName().toStdString() << ": "
          << (label->objectName().isEmpty() ? label->text() : label->objectName()).toStdString();
    }
  }
}

// Runs `show`, which shows a message box, and returns what the box's text shows; the box is
// dismissed.
QString BoxShown(const std::function<void()>& show) {
  QString shown = "(no box)";
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = Shown(*box->findChild<QLabel*>("qt_msgbox_label"));
      box->button(QMessageBox::Ok)->click();
    }
  });
  poll.start(10);
  show();
  return shown;
}

void WriteRegion(const QString& path) {
  GeodataBytes bytes(20, 18);
  bytes.Flats(3);
  const std::vector<std::byte> data = bytes.Take();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
}

std::string Bytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace

// The file label, and the box of a file that cannot be opened, in the real message box.
TEST(NamesAsTextTest, TheRegionWindowShowsNamesAsTheyAre) {
  TForm1 form(nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTemporaryDir folder;
  for (const QString& name : kNames) {
    SCOPED_TRACE(name.toStdString());
    const QString path = folder.filePath(name);
    EXPECT_EQ(BoxShown([&] { form.OpenFile(path); }).toStdString(),
              ("Cannot open file \"" + path + "\". No such file or directory.").toStdString());
    WriteRegion(path);
    form.OpenFile(path);
    EXPECT_EQ(Shown(*form.lblFileName).toStdString(), name.toStdString());
  }
  ExpectPlainLabels(form);
}

// A folder named like each name, holding a file named like it: the folder label, the title, the
// panel's row, and the region window opened on the row's file.
TEST(NamesAsTextTest, TheWorldWindowShowsNamesAsTheyAre) {
  ViewerWindows windows(false, {});
  QTemporaryDir root;
  for (const QString& name : kNames) {
    SCOPED_TRACE(name.toStdString());
    const QString folder = root.filePath(name);
    ASSERT_TRUE(QDir().mkdir(folder));
    WriteRegion(QDir(folder).filePath(name));
    windows.ShowWorld(Bytes(folder));
    WorldWindow& world = *windows.World();
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.Loaded(); }, 20000));
    EXPECT_EQ(Shown(*world.lblFolder).toStdString(), folder.toStdString());
    EXPECT_EQ(world.windowHandle()->title().toStdString(),
              ("Vardok world - " + folder).toStdString());
    ASSERT_EQ(world.panel->rowCount(), 1);
    EXPECT_EQ(world.panel->item(0, 0)->text().toStdString(), name.toStdString());

    world.panel->setCurrentCell(0, 0);
    QTest::keyClick(world.panel, Qt::Key_Return);
    TForm1& region = windows.Region();
    ASSERT_TRUE(QTest::qWaitFor([&] { return region.lblFileName->text() == name; }));
    EXPECT_EQ(Shown(*region.lblFileName).toStdString(), name.toStdString());
  }
  ExpectPlainLabels(*windows.World(), windows.World()->lblLegend);
}

// The line under the world's view keeps its whole text in its tooltip. Text that does not look
// like markup is set as it is; a long line keeps its spaces and stays one line.
TEST(NamesAsTextTest, ATooltipShowsItsTextAsItIs) {
  QWidget widget;
  widget.resize(100, 100);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  const QString line =
      QString::fromUtf8("region 20_18 \u00B7 block 128, 129 \u00B7 x=16384 y=16512 flat");
  EXPECT_EQ(PlainToolTip(line).toStdString(), line.toStdString());
  QStringList texts(std::begin(kNames), std::end(kNames));
  texts << line + "  " + kNames[0] + "  " + line + " " + line;
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    QToolTip::showText(widget.mapToGlobal(QPoint(50, 50)), PlainToolTip(text), &widget);
    const QLabel* tip = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets()) {
      if (shown->objectName() == "qtooltip_label" && shown->isVisible())
        tip = qobject_cast<QLabel*>(shown);
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(Shown(*tip).toStdString(), text.toStdString());
    EXPECT_LT(tip->height(), 2 * tip->fontMetrics().lineSpacing());
    EXPECT_GE(tip->width(), tip->fontMetrics().horizontalAdvance(text));
    QToolTip::hideText();
  }
}
