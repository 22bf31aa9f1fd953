// Ctrl+S in the region window: the view's picture where the user says, as --screenshot writes
// it; a name that is not a .png or that is the open file is refused, and a failed write leaves
// nothing behind.

#include <sys/resource.h>

#include <csignal>

#include <QDir>
#include <QImage>

#include "tests/app/window_fixture.h"

namespace {

class SavePictureTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    GeodataBytes region(20, 18);
    for (int k = 0; k < kBlockCount; ++k)
      region.Flat(100, 0);
    geodata_ = WriteFile("20_18_conv.dat", region);
    form_->OpenFile(geodata_);
    ASSERT_TRUE(dialogs_->boxes.empty());
  }
  void Save(const QString& name) {
    dialogs_->saves.push_back(name);
    Key(Qt::Key_S, Qt::ControlModifier);
  }
  QStringList Files() const { return QDir(folder_.path()).entryList(QDir::Files); }

  QString geodata_;
};

TEST_F(SavePictureTest, WritesTheViewAsItIs) {
  const QString png = folder_.filePath("view.png");
  Save(png);
  EXPECT_TRUE(dialogs_->boxes.empty());
  const QImage saved(png);
  ASSERT_FALSE(saved.isNull());
  const QImage grabbed = form_->GLSceneViewer1->grabFramebuffer();
  EXPECT_EQ(saved.size(), grabbed.size());
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
            grabbed.convertToFormat(QImage::Format_RGB32));
}

TEST_F(SavePictureTest, RefusesAnotherKindOfNameAndTheOpenFile) {
  const QByteArray before = [&] {
    QFile file(geodata_);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }();
  for (const QString& name : {folder_.filePath("view.jpg"), geodata_}) {
    SCOPED_TRACE(name.toStdString());
    dialogs_->boxes.clear();
    Save(name);
    ASSERT_EQ(dialogs_->boxes.size(), 1u);
    EXPECT_EQ(dialogs_->boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(Files(), QStringList{"20_18_conv.dat"});
  }
  QFile file(geodata_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

// A write cut short by the file size limit: a box with the system's reason, and no file left.
TEST_F(SavePictureTest, AWriteCutShortLeavesNoFile) {
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Save(folder_.filePath("view.png"));
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);

  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(dialogs_->boxes[0].text.startsWith("Cannot write " + folder_.filePath("view.png")))
      << dialogs_->boxes[0].text.toStdString();
  EXPECT_EQ(Files(), QStringList{"20_18_conv.dat"});
}

}  // namespace
