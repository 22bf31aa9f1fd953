// vardok-viewer --screenshot run as a script would run it: exit status, stderr, and the PNG.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/geodata/geodata_bytes.h"
#include "tools/sample_region.h"

namespace {

struct ViewerRun {
  int status = -1;
  QString stderrText;
};

ViewerRun RunViewer(const QStringList& args) {
  QProcess viewer;
  viewer.start(VARDOK_VIEWER, args);
  EXPECT_TRUE(viewer.waitForFinished(30000));
  return {viewer.exitStatus() == QProcess::NormalExit ? viewer.exitCode() : -1,
          QString::fromLocal8Bit(viewer.readAllStandardError())};
}

void Write(const QString& path, const std::vector<std::byte>& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

bool IsSilver(QColor c) {
  return std::abs(c.red() - 192) <= 1 && std::abs(c.green() - 192) <= 1 &&
         std::abs(c.blue() - 192) <= 1;
}

class ScreenshotCli : public ::testing::Test {
 protected:
  QString Path(const char* name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(ScreenshotCli, ExitStatusAndMessagesFollowTheRead) {
  Write(Path("sample.dat"), MakeSampleRegion(20, 18, 1));
  Write(Path("unknown.dat"), GeodataBytes().Word(0x0201).Flat(5, 0).Take());
  std::vector<std::byte> badSignature = GeodataBytes().Flat(5, 0).Take();
  badSignature[2] = std::byte{0x81};
  Write(Path("bad.dat"), badSignature);

  struct Case {
    const char* file;
    int status;
    QString message;
    bool centreDrawn;  // false: the file's one block leaves the rest of the grid at one point
  };
  const Case cases[] = {
      {nullptr, 0, "", true},
      {"sample.dat", 0, "", true},
      {"unknown.dat", 1, "Unknown id ... 0201 adr:00000014\n", false},
      {"bad.dat", 2, "Uncorrect file signature ...\n", true},
      {"missing.dat", 2,
       "Cannot open file \"" + Path("missing.dat") + "\". No such file or directory.\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    const QString png = Path("out.png");
    QFile::remove(png);
    QStringList args{"--screenshot", png};
    if (c.file) args << Path(c.file);
    const ViewerRun run = RunViewer(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.stderrText.endsWith(c.message)) << run.stderrText.toStdString();
    // The picture is written whatever the read gave: the start-up view when it failed.
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(500, 500));
    EXPECT_TRUE(IsSilver(image.pixelColor(2, 499)));
    EXPECT_NE(IsSilver(image.pixelColor(250, 300)), c.centreDrawn);
  }
}

TEST_F(ScreenshotCli, UnknownArgumentsAreRefused) {
  for (const QStringList& args :
       {QStringList{"a.dat", "b.dat"}, QStringList{"--screenshot"}, QStringList{"--help"}}) {
    const ViewerRun run = RunViewer(args);
    EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(run.stderrText.contains("usage: vardok-viewer")) << run.stderrText.toStdString();
  }
}

}  // namespace
