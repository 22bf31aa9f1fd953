// --watch: the open file read again when it changes on disk, with real files in a temporary
// folder and a wait the tests run out by hand.

#include <cstdio>
#include <functional>

#include <QDir>
#include <QLabel>

#include "app/file_watcher.h"
#include "tests/app/window_fixture.h"

namespace {

class HandTimer : public DebounceTimer {
 public:
  void Restart() override { ++restarts; }
  void OnTimeout(std::function<void()> timeout) override { timeout_ = std::move(timeout); }
  void RunOut() { timeout_(); }
  int restarts = 0;

 private:
  std::function<void()> timeout_;
};

// A small file of region (x, y): its blocks say which version of the file was read.
GeodataBytes Version(int regionX, int regionY) {
  GeodataBytes bytes(regionX, regionY);
  bytes.Flat(10 * regionX, 0).Flat(-10 * regionY, 5);
  return bytes;
}

QString Coords(int regionX, int regionY) {
  return QString("X=%1; Y=%2").arg((regionX - 20) * 32768).arg((regionY - 18) * 32768);
}

}  // namespace

class WatchTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    auto timer = std::make_unique<HandTimer>();
    timer_ = timer.get();
    form_->WatchOpenedFiles(std::move(timer));
    path_ = WriteFile("20_18_conv.dat", Version(16, 20));
    form_->OpenFile(path_);
    ASSERT_EQ(form_->lblCoords->text(), Coords(16, 20));
    // Where the user has turned the cameras to; a reload keeps them there.
    form_->camView->SetPosition({100, 200, 3000});
    form_->ptPerson->SetPosition({-5, 6, 700});
  }

  // Waits for the change events of what `change` does to the disk, then for the wait after
  // the last of them to run out.
  void AfterChange(const std::function<void()>& change) {
    const int restarts = timer_->restarts;
    change();
    ASSERT_TRUE(QTest::qWaitFor([&] { return timer_->restarts > restarts; }));
    QTest::qWait(50);  // the rest of the burst
    timer_->RunOut();
  }

  std::uint64_t GroundSerial() const {
    return static_cast<const Mesh&>(form_->Container->Child(1)).Serial();
  }

  // The picture and labels of region (x, y), seen with the cameras where the user left them
  // and without a box.
  void ExpectShown(int regionX, int regionY) {
    EXPECT_EQ(form_->lblFileName->text(), "20_18_conv.dat");
    EXPECT_EQ(form_->lblCoords->text(), Coords(regionX, regionY));
    EXPECT_EQ(Geodata.BlockGrid[0].Height, 10 * regionX);
    EXPECT_EQ(form_->Container->Count(), 2);
    EXPECT_EQ(form_->camView->Position(), glm::vec3(100, 200, 3000));
    EXPECT_EQ(form_->ptPerson->Position(), glm::vec3(-5, 6, 700));
    EXPECT_TRUE(dialogs_->boxes.empty());
    EXPECT_TRUE(form_->isVisible());
  }

  HandTimer* timer_ = nullptr;
  QString path_;
};

TEST_F(WatchTest, FileWrittenInPlaceIsReadAgainOnceTheWritesSettle) {
  const std::uint64_t before = GroundSerial();
  const int restarts = timer_->restarts;
  QFile file(path_);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  for (const std::byte b : Version(21, 17).Take()) {
    file.write(reinterpret_cast<const char*>(&b), 1);
    file.flush();
    QTest::qWait(1);
  }
  file.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return timer_->restarts > restarts; }));
  QTest::qWait(50);
  // However many events the writes raised, nothing is read until the wait runs out.
  EXPECT_EQ(GroundSerial(), before);
  EXPECT_EQ(form_->lblCoords->text(), Coords(16, 20));

  timer_->RunOut();
  EXPECT_NE(GroundSerial(), before);
  ExpectShown(21, 17);
  EXPECT_EQ(form_->lblReadout->text(), "");
}

TEST_F(WatchTest, FileReplacedByARenameIsReadAgainAndStillWatched) {
  AfterChange([&] {
    const QString next = WriteFile("20_18_conv.dat.part", Version(21, 17));
    ASSERT_EQ(
        std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path_).constData()), 0);
  });
  ExpectShown(21, 17);

  // The name now belongs to another file, which is watched in its turn.
  AfterChange([&] { WriteFile("20_18_conv.dat", Version(22, 19)); });
  ExpectShown(22, 19);
}

TEST_F(WatchTest, FileCutToNothingKeepsThePictureAndSaysWhyInTheReadout) {
  const std::uint64_t before = GroundSerial();
  AfterChange([&] { ASSERT_TRUE(QFile::resize(path_, 0)); });
  EXPECT_EQ(GroundSerial(), before);
  ExpectShown(16, 20);
  EXPECT_EQ(form_->lblReadout->text(), "Uncorrect file signature ...");
  // Until the next good reading, the pointer does not take the label back.
  QTest::mouseMove(window_, InView(250, 300));
  EXPECT_EQ(form_->lblReadout->text(), "Uncorrect file signature ...");

  AfterChange([&] { WriteFile("20_18_conv.dat", Version(21, 17)); });
  ExpectShown(21, 17);
  EXPECT_NE(form_->lblReadout->text(), "Uncorrect file signature ...");
}

TEST_F(WatchTest, FileDeletedKeepsThePictureUntilItIsCreatedAgain) {
  const std::uint64_t before = GroundSerial();
  AfterChange([&] { ASSERT_TRUE(QFile::remove(path_)); });
  EXPECT_EQ(GroundSerial(), before);
  ExpectShown(16, 20);
  EXPECT_EQ(form_->lblReadout->text(),
            "Cannot open file \"" + path_ + "\". No such file or directory.");

  AfterChange([&] { WriteFile("20_18_conv.dat", Version(21, 17)); });
  ExpectShown(21, 17);
  EXPECT_EQ(form_->lblReadout->text(), "");
}

TEST_F(WatchTest, ReadingWithMessagesShowsTheNewTerrainAndTheFirstMessageOnly) {
  GeodataBytes bytes = Version(21, 17);
  bytes.Word(0x0201).Word(0x0300).Multilayer({11});
  AfterChange([&] { WriteFile("20_18_conv.dat", bytes); });
  ExpectShown(21, 17);
  EXPECT_EQ(form_->lblReadout->text(), "Unknown id ... 0201 adr:00000020");
}

TEST_F(WatchTest, OnlyTheFileLastOpenedIsReadAgain) {
  // Another file of the same folder changes: the folder's watch sees it, nothing is read.
  const std::uint64_t before = GroundSerial();
  AfterChange([&] { WriteFile("other.dat", Version(21, 17)); });
  EXPECT_EQ(GroundSerial(), before);
  ExpectShown(16, 20);

  // Opening another file moves the watch to it.
  const QString other = folder_.filePath("other.dat");
  form_->OpenFile(other);
  form_->camView->SetPosition({100, 200, 3000});
  const std::uint64_t opened = GroundSerial();
  WriteFile("20_18_conv.dat", Version(22, 19));  // no longer watched: it may raise no event
  QTest::qWait(300);
  timer_->RunOut();
  EXPECT_EQ(GroundSerial(), opened);
  AfterChange([&] { WriteFile("other.dat", Version(22, 19)); });
  EXPECT_NE(GroundSerial(), opened);
  EXPECT_EQ(form_->lblCoords->text(), Coords(22, 19));
  EXPECT_EQ(form_->lblFileName->text(), "other.dat");
  EXPECT_EQ(form_->camView->Position(), glm::vec3(100, 200, 3000));
}
