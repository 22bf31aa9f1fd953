// The real open dialog, driven through the main window in a process of its own: Qt fixes where
// its settings go once per process, so the home and XDG folders are set before Qt starts.
// Each Open has a dialog of its own that is gone, with any popup of it, once the Open has ended;
// the last choice is remembered; and the whole run writes nothing into the user's folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/main_window.h"
#include "tests/geodata/geodata_bytes.h"

namespace {

namespace fs = std::filesystem;

QFileDialog* OpenDialog() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* dialog = qobject_cast<QFileDialog*>(widget)) return dialog;
  }
  return nullptr;
}

// Presses Ctrl+O in `form` and, once the dialog is up, hands it to `act`, which must close it.
// Afterwards, nothing of the dialog is left: no dialog, and no window it opened (its completer's
// popup is one).
void OpenWith(TForm1& form, const std::function<void(QFileDialog&)>& act) {
  // Shortcuts go to the active window; with no window manager, nothing activates it again after
  // a dialog.
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const QWidgetList before = QApplication::topLevelWidgets();
  bool shown = false;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&watch, &act, &shown] {
    QFileDialog* dialog = OpenDialog();
    if (!dialog || !dialog->isVisible()) return;
    watch.stop();
    shown = true;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    act(*dialog);
  });
  watch.start();
  QTest::keyClick(form.windowHandle(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(shown);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_EQ(OpenDialog(), nullptr);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_TRUE(before.contains(widget)) << "left over: " << widget->metaObject()->className();
  }
}

std::string Listing(const fs::path& folder) {
  std::string listing;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    listing += entry.path().string() + "\n";
  return listing;
}

TEST(RealOpenDialog, EachOpenHasItsOwnDialogAndNothingIsWritten) {
  std::string folder = (fs::temp_directory_path() / "vardok-home-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const fs::path home = folder;
  for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    setenv(variable, home.c_str(), 1);

  QTemporaryDir files;
  const QString path = files.filePath("16_20_conv.dat");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::vector<std::byte> bytes = GeodataBytes(16, 20).Flat(100, 0).Take();
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }

  int argc = 1;
  char program[] = "open_dialog_tests";
  char* argv[] = {program, nullptr};
  {
    QApplication app(argc, argv);
    TForm1 form;
    form.show();

    OpenWith(form, [](QFileDialog& dialog) {
      EXPECT_EQ(dialog.directory().absolutePath(), QDir::currentPath());
      EXPECT_EQ(dialog.selectedNameFilter(), ".dat files (*.dat)");
      QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(form.lblFileName->text(), "No File ...");

    // A full name typed into a folder the dialog has not listed, accepted at once.
    OpenWith(form, [&path](QFileDialog& dialog) {
      auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      QTest::keyClicks(name, path);
      QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(form.lblFileName->text(), "16_20_conv.dat");

    // The next dialog starts from the file chosen last.
    OpenWith(form, [&](QFileDialog& dialog) {
      EXPECT_EQ(dialog.directory().absolutePath(), files.path());
      EXPECT_EQ(dialog.selectedFiles(), QStringList{path});
      dialog.reject();
    });

    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
  }

  EXPECT_EQ(Listing(home), "");
  fs::remove_all(home);
}

}  // namespace
