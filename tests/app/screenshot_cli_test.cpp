// vardok-viewer run as a script would run it: exit status, stdout, stderr, and the files it
// leaves behind.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "geodata/geodata_state.h"
#include "tests/geodata/geodata_bytes.h"
#include "tools/sample_region.h"
#include "world/world_frame.h"

// Failure output shows Qt's strings as text.
void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
void PrintTo(const QByteArray& bytes, std::ostream* out) {
  *out << bytes.size() << " bytes, from " << bytes.left(16).toHex(' ').toStdString();
}

namespace {

struct ViewerRun {
  int status = -1;
  QString stdoutText;
  QString stderrText;
};

struct RunOptions {
  bool display = true;                   // false: DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM unset
  QString onlyDisplay;                   // with display false: DISPLAY alone, set to this
  rlim_t fileSizeLimit = RLIM_INFINITY;  // the viewer's RLIMIT_FSIZE
  QString folder;                        // its working directory; the test's own when empty
};

RunOptions NoDisplay(const QString& onlyDisplay = {}) {
  RunOptions options;
  options.display = false;
  options.onlyDisplay = onlyDisplay;
  return options;
}

ViewerRun Run(const QString& program, const QStringList& args, const RunOptions& options = {}) {
  QProcess process;
  process.setWorkingDirectory(options.folder);
  if (!options.display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(name);
    if (!options.onlyDisplay.isEmpty()) environment.insert("DISPLAY", options.onlyDisplay);
    process.setProcessEnvironment(environment);
  }
  if (options.fileSizeLimit != RLIM_INFINITY) {
    process.setChildProcessModifier([limit = options.fileSizeLimit] {
      const rlimit fileSize{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &fileSize);
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    });
  }
  process.start(program, args);
  EXPECT_TRUE(process.waitForFinished(30000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

ViewerRun RunViewer(const QStringList& args, const RunOptions& options = {}) {
  return Run(VARDOK_VIEWER, args, options);
}

// QProcess passes arguments as text, so bytes that are not UTF-8 cannot reach the viewer through
// it: sh turns each "\0377" in the arguments into its byte (printf %b) and starts the viewer.
ViewerRun RunViewerExpandingBytes(const QStringList& args, const QString& folder) {
  const QString script =
      "viewer=$1; shift; for a; do set -- \"$@\" \"$(printf %b \"$a\")\"; shift; done; "
      "exec \"$viewer\" \"$@\"";
  RunOptions inFolder;
  inFolder.folder = folder;
  return Run("/bin/sh", QStringList{"-c", script, "sh", VARDOK_VIEWER} + args, inFolder);
}

void Write(const QString& path, const std::vector<std::byte>& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                QDir::NoDotAndDotDot);
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool IsSilver(QColor c) {
  return std::abs(c.red() - 192) <= 1 && std::abs(c.green() - 192) <= 1 &&
         std::abs(c.blue() - 192) <= 1;
}

// The viewer's picture of the sample region: 500 x 500, terrain drawn over the centre.
void ExpectSamplePicture(const QString& png) {
  const QImage image(png);
  ASSERT_EQ(image.size(), QSize(500, 500)) << png.toStdString();
  EXPECT_TRUE(IsSilver(image.pixelColor(2, 499)));
  EXPECT_FALSE(IsSilver(image.pixelColor(250, 300)));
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

// The same picture whatever the order of the arguments, with OUT's suffix in any case, and with
// a FILE that looks like an option once "--" has ended the options.
TEST_F(ScreenshotCli, ArgumentsInAnyOrder) {
  Write(Path("sample.dat"), MakeSampleRegion(20, 18, 1));
  Write(Path("-sample.dat"), MakeSampleRegion(20, 18, 1));
  const QStringList commandLines[] = {
      {"--screenshot", "out.PNG", "sample.dat"},
      {"sample.dat", "--screenshot", "out.PNG"},
      {"--screenshot=out.PNG", "sample.dat"},
      {"--screenshot", "out.PNG", "--", "-sample.dat"},
  };
  for (const QStringList& args : commandLines) {
    SCOPED_TRACE(args.join(' ').toStdString());
    QFile::remove(Path("out.PNG"));
    RunOptions inFolder;
    inFolder.folder = dir_.path();
    const ViewerRun run = RunViewer(args, inFolder);
    EXPECT_EQ(run.status, 0) << run.stderrText.toStdString();
    ExpectSamplePicture(Path("out.PNG"));
  }
}

TEST_F(ScreenshotCli, FileNameThatIsNotUtf8) {
  const std::vector<std::byte> region = MakeSampleRegion(20, 18, 1);
  const std::string name = QFile::encodeName(dir_.path()).toStdString() + "/\xFF.dat";
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(region.data()),
             static_cast<std::streamsize>(region.size()));
  const ViewerRun run =
      RunViewerExpandingBytes({"--screenshot", "out.png", "\\0377.dat"}, dir_.path());
  EXPECT_EQ(run.status, 0) << run.stderrText.toStdString();
  ExpectSamplePicture(Path("out.png"));
  std::remove(name.c_str());  // QTemporaryDir cannot name it to remove it
}

TEST_F(ScreenshotCli, OnlyTheFirstThousandMessagesAreWritten) {
  GeodataBytes unknownIds;
  for (int i = 0; i < 2500; ++i)
    unknownIds.Word(0x0201);
  Write(Path("unknown.dat"), unknownIds.Take());

  const ViewerRun run = RunViewer({"--screenshot", Path("out.png"), Path("unknown.dat")});
  EXPECT_EQ(run.status, 1);
  // Qt may warn before the read starts.
  QStringList lines = run.stderrText.split('\n');
  const qsizetype first = lines.indexOf(QRegularExpression("Unknown id .*"));
  ASSERT_GE(first, 0) << run.stderrText.toStdString();
  lines.remove(0, first);
  ASSERT_EQ(lines.size(), 1002) << run.stderrText.left(200).toStdString();  // and "" after the last
  for (int i = 0; i < 1000; ++i) {
    const QString position = QString::number(0x14 + 2 * i, 16).toUpper().rightJustified(8, '0');
    ASSERT_EQ(lines[i], "Unknown id ... 0201 adr:" + position);
  }
  EXPECT_EQ(lines[1000], "  ... and 1500 more");
  EXPECT_EQ(lines[1001], "");
}

// A refused OUT.png is a usage error: nothing is read or written, the region file stays whole.
TEST_F(ScreenshotCli, RefusedOutputsLeaveEveryFileAsItWas) {
  const std::vector<std::byte> region = MakeSampleRegion(20, 18, 1);
  const QByteArray regionBytes(reinterpret_cast<const char*>(region.data()),
                               static_cast<qsizetype>(region.size()));
  struct Case {
    QStringList args;  // run in a folder of its own holding the files below
    QString error;
  };
  const Case cases[] = {
      {{"--screenshot", "region.dat", "out.png"}, "must end in .png"},
      {{"--screenshot", "region.dat", "region.dat"}, "must end in .png"},
      {{"--screenshot", "region.png", "region.png"}, "is the input region.png itself"},
      {{"--screenshot", "link.png", "region.dat"}, "is the input region.dat itself"},
      {{"--screenshot", "folder.png", "region.dat"}, "is not a regular file"},
      {{"--screenshot", "fifo.png", "region.dat"}, "is not a regular file"},
      {{"--screenshot", "fifo-link.png"}, "is not a regular file"},
      {{"--screenshot", "\\0377.png", "region.dat"}, "must be a name in the system's encoding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QTemporaryDir folder;
    QDir dir(folder.path());
    Write(dir.filePath("region.dat"), region);
    Write(dir.filePath("region.png"), region);
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath("region.dat")),
                     QFile::encodeName(dir.filePath("link.png"))),
              0);
    ASSERT_TRUE(dir.mkdir("folder.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.png")), 0600), 0);
    // A link to a special file, as /dev/full would be, but one that a wrong write cannot harm.
    ASSERT_TRUE(QFile::link(dir.filePath("fifo.png"), dir.filePath("fifo-link.png")));
    const QStringList entries = Entries(folder.path());

    const ViewerRun run = RunViewerExpandingBytes(c.args, folder.path());
    EXPECT_EQ(run.status, 2);
    const QString firstLine = run.stderrText.section('\n', 0, 0);
    EXPECT_TRUE(firstLine.startsWith("vardok-viewer: ") && firstLine.contains(c.error))
        << run.stderrText.toStdString();
    EXPECT_TRUE(run.stderrText.section('\n', 1).startsWith("usage: vardok-viewer"));
    EXPECT_EQ(Entries(folder.path()), entries);
    EXPECT_EQ(Contents(dir.filePath("region.dat")), regionBytes);
    EXPECT_EQ(Contents(dir.filePath("region.png")), regionBytes);
  }
}

// A picture that cannot be written leaves OUT as it was, no partial file, and says why.
TEST_F(ScreenshotCli, FailedWritesSayWhyAndLeaveNoPartialFile) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("out"));
  const QString old = Path("out/old.png");
  RunOptions limited;
  limited.fileSizeLimit = 100;  // a write past the first 100 bytes fails
  struct Case {
    QString out;
    RunOptions options;
    QString reason;
  };
  const Case cases[] = {
      {old, limited, "File too large"},
      {Path("out/missing/new.png"), {}, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out.toStdString());
    Write(old, {std::byte{'o'}, std::byte{'l'}, std::byte{'d'}});
    const ViewerRun run = RunViewer({"--screenshot", c.out}, c.options);
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.stderrText.endsWith("\nCannot write " + c.out + ": " + c.reason + "\n"))
        << run.stderrText.toStdString();
    EXPECT_EQ(Entries(Path("out")), QStringList{"old.png"});
    EXPECT_EQ(Contents(old), "old");
  }
}

// --help, --version and usage errors are answered before any display is needed.
TEST_F(ScreenshotCli, HelpVersionAndUsageErrorsNeedNoDisplay) {
  struct Case {
    QStringList args;
    int status;
    QString stdoutStart;
    QString stderrStart;
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: vardok-viewer [--watch] [FILE]\n", ""},
      {{"-h", "a.dat"}, 0, "usage: vardok-viewer [--watch] [FILE]\n", ""},
      {{"--version"}, 0, "vardok-viewer " VARDOK_VERSION "\n", ""},
      {{"--bogus"}, 2, "", "vardok-viewer: Unknown option 'bogus'.\nusage: vardok-viewer"},
      {{"--screenshot"}, 2, "", "vardok-viewer: Missing value after '--screenshot'.\nusage:"},
      {{"a.dat", "b.dat"}, 2, "", "vardok-viewer: more than one FILE\nusage:"},
      {{"--screenshot", "a.png", "--screenshot", "b.png"},
       2,
       "",
       "vardok-viewer: --screenshot given more than once\nusage:"},
      {{"--size", "500,500"}, 2, "", "vardok-viewer: --size needs --screenshot\nusage:"},
      {{"a.dat", "--no-hud"}, 2, "", "vardok-viewer: --no-hud needs --screenshot\nusage:"},
      {{"--screenshot", "a.png", "--no-hud", "--no-hud"},
       2,
       "",
       "vardok-viewer: --no-hud given more than once\nusage:"},
      {{"--screenshot", "a.png", "--orbit", "0,30,30000", "--orbit", "0,30,30000"},
       2,
       "",
       "vardok-viewer: --orbit given more than once\nusage:"},
      {{"--screenshot", "a.png", "--walk", "0,0,2000,0,-20", "--orbit", "0,30,30000"},
       2,
       "",
       "vardok-viewer: --walk and --orbit cannot be used together\nusage:"},
      {{"--watch", "--screenshot", "a.png"},
       2,
       "",
       "vardok-viewer: --watch needs the window, not --screenshot\nusage:"},
      {{"--world", "w", "a.dat"}, 2, "", "vardok-viewer: --world shows a folder, not FILE\nusage:"},
      {{"--world", "w", "--world", "v"}, 2, "", "vardok-viewer: --world given more than once\n"},
      {{"--world", "w", "--watch"},
       2,
       "",
       "vardok-viewer: --watch cannot be used with --world\nusage:"},
      {{"--world", "w", "--screenshot", "a.png", "--walk", "0,0,2000,0,-20"},
       2,
       "",
       "vardok-viewer: --walk cannot be used with --world\nusage:"},
      {{"--screenshot", "a.png", "--goto", "0,0"},
       2,
       "",
       "vardok-viewer: --goto needs --world\nusage:"},
      {{"--world", "w", "--goto", "0,0"},
       2,
       "",
       "vardok-viewer: --goto needs --screenshot\nusage:"},
      {{"--screenshot", "a.png", "--exaggerate", "8"},
       2,
       "",
       "vardok-viewer: --exaggerate needs --world\nusage:"},
      {{"--world", "w", "--screenshot", "a.png", "--exaggerate", "8", "--exaggerate", "8"},
       2,
       "",
       "vardok-viewer: --exaggerate given more than once\nusage:"},
      {{"--world", "w", "--screenshot", "a.txt"},
       2,
       "",
       "vardok-viewer: OUT.png must end in .png: a.txt\nusage:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ViewerRun run = RunViewer(c.args, NoDisplay());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.stdoutText.left(c.stdoutStart.size()), c.stdoutStart);
    EXPECT_EQ(run.stdoutText.isEmpty(), c.stdoutStart.isEmpty());
    EXPECT_EQ(run.stderrText.left(c.stderrStart.size()), c.stderrStart);
    EXPECT_EQ(run.stderrText.isEmpty(), c.stderrStart.isEmpty());
  }
}

// A bad value is refused in one line that says what the value must be; nothing is written.
TEST_F(ScreenshotCli, BadValuesAreOneLineAndExitStatus2) {
  const QString size = "--size W,H must be two whole numbers from 16 to 8192";
  const QString orbit =
      "--orbit AZIMUTH,ELEVATION,DISTANCE must be three numbers, DISTANCE not negative";
  const QString walk = "--walk X,Y,Z,HEADING,PITCH must be five numbers";
  const struct {
    const char* option;
    QString value;
    QString rule;
  } cases[] = {
      {"--size", "15,500", size},
      {"--size", "500,8193", size},
      {"--size", "500", size},
      {"--size", "500,500,500", size},
      {"--size", "500,", size},
      {"--size", ",500", size},
      {"--size", "500.5,500", size},
      {"--size", "5e2,500", size},
      {"--size", "+500,500", size},
      {"--size", " 500,500", size},
      {"--size", "-500,500", size},
      {"--size", "0x1F4,500", size},
      {"--orbit", "0,30", orbit},
      {"--orbit", "0,30,30000,0", orbit},
      {"--orbit", "0,30,-1", orbit},
      {"--orbit", "nan,30,30000", orbit},
      {"--orbit", "0,inf,30000", orbit},
      {"--orbit", "0,1e39,30000", orbit},
      {"--orbit", "0,,30000", orbit},
      {"--orbit", "0,30,30000 ", orbit},
      {"--orbit", "0;30;30000", orbit},
      {"--walk", "0,0,2000,0", walk},
      {"--walk", "0,0,2000,0,-20,0", walk},
      {"--walk", "0,0,2000,0,x", walk},
      {"--walk", "0,0,1e400,0,-20", walk},
      {"--walk", "0,0,2000,0,-20,", walk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.option + (" " + c.value)).toStdString());
    RunOptions inFolder = NoDisplay();
    inFolder.folder = dir_.path();
    const ViewerRun run = RunViewer({"--screenshot", "out.png", c.option, c.value}, inFolder);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.stderrText, "vardok-viewer: " + c.rule + ": " + c.value + "\n");
    EXPECT_EQ(run.stdoutText, "");
    EXPECT_EQ(Entries(dir_.path()), QStringList{});
  }
}

// --orbit at home and --size 500,500 give the picture written without them, byte for byte.
TEST_F(ScreenshotCli, HomeOrbitAndSquareSizeGiveTheDefaultPicture) {
  Write(Path("sample.dat"), MakeSampleRegion(20, 18, 1));
  ASSERT_EQ(RunViewer({"--screenshot", Path("default.png"), Path("sample.dat")}).status, 0);
  const QByteArray expected = Contents(Path("default.png"));
  ASSERT_FALSE(expected.isEmpty());
  for (const QStringList& options :
       {QStringList{"--orbit", "0,30,30000"}, QStringList{"--size", "500,500"},
        QStringList{"--size=500,500", "--orbit=0,30,3e4"}}) {
    SCOPED_TRACE(options.join(' ').toStdString());
    const ViewerRun run = RunViewer(QStringList{"--screenshot", Path("out.png")} + options +
                                    QStringList{Path("sample.dat")});
    EXPECT_EQ(run.status, 0) << run.stderrText.toStdString();
    EXPECT_EQ(Contents(Path("out.png")), expected);
  }
}

// Each side at the smallest and the largest size; the region's centre is drawn at the centre.
TEST_F(ScreenshotCli, PicturesAtTheSmallestAndLargestSizes) {
  for (const QSize size : {QSize(16, 16), QSize(8192, 16), QSize(16, 8192)}) {
    const QString value = QString("%1,%2").arg(size.width()).arg(size.height());
    SCOPED_TRACE(value.toStdString());
    const ViewerRun run = RunViewer({"--screenshot", Path("out.png"), "--size", value});
    EXPECT_EQ(run.status, 0) << run.stderrText.toStdString();
    const QImage image(Path("out.png"));
    ASSERT_EQ(image.size(), size);
    EXPECT_FALSE(IsSilver(image.pixelColor(size.width() / 2, size.height() / 2)));
  }
}

// How much bluer than green a pixel is: the start-up square runs from green at scene y -16384
// to blue at +16384.
int Blueness(const QImage& image, QPoint p) {
  const QColor c = image.pixelColor(p);
  return c.blue() - c.green();
}

// The start-up square from the poses asked for: its blue edge shows on the side that the pose
// turns towards it. The walks look straight down from high above the square's centre.
TEST_F(ScreenshotCli, OrbitAndWalkPosesTurnThePicture) {
  const QPoint top(250, 200), bottom(250, 420), left(60, 320), right(440, 320);
  const struct {
    QStringList options;
    QPoint bluest, opposite;
  } cases[] = {
      {{}, top, bottom},
      {{"--orbit", "180,30,30000"}, bottom, top},
      {{"--orbit", "90,30,30000"}, right, left},  // counter-clockwise: onto the +x side
      {{"--orbit=-90,30,3e4"}, left, right},
      {{"--walk", "16384,16384,20000,0,-90"}, top, bottom},  // heading +y: up the image
      {{"--walk", "16384,16384,20000,90,-90"}, right, left},
      {{"--walk", "16384,16384,20000,180,-90"}, bottom, top},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    const ViewerRun run =
        RunViewer(QStringList{"--screenshot", Path("out.png"), "--no-hud"} + c.options);
    EXPECT_EQ(run.status, 0) << run.stderrText.toStdString();
    const QImage image(Path("out.png"));
    ASSERT_EQ(image.size(), QSize(500, 500));
    EXPECT_GT(Blueness(image, c.bluest), Blueness(image, c.opposite) + 20);
  }
}

// The poses apply to the region that was read: the read puts the orbit camera home, and the
// walker's world x and y are in the region whose corner is (98304, 0) and centre (114688, 16384).
TEST_F(ScreenshotCli, PosesApplyToTheRegionRead) {
  Write(Path("region.dat"), MakeSampleRegion(23, 18, 1));
  const struct {
    QStringList options;
    QPoint pixel;
    bool terrain;
  } cases[] = {
      {{"--walk", "114688,16384,20000,0,-90"}, {250, 250}, true},
      {{"--walk", "154688,16384,20000,0,-90"}, {250, 250}, false},
      {{}, {10, 300}, true},
      {{"--orbit", "0,30,75000"}, {10, 300}, false},  // farther: the view's sides stay silver
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    const ViewerRun run = RunViewer(QStringList{"--screenshot", Path("out.png")} + c.options +
                                    QStringList{Path("region.dat")});
    EXPECT_EQ(run.status, 0) << run.stderrText.toStdString();
    EXPECT_NE(IsSilver(QImage(Path("out.png")).pixelColor(c.pixel)), c.terrain);
  }
}

// The HUD text ("0123456789" at start, the walker's coordinates in a walk) is drawn white at the
// top left unless --no-hud leaves it out.
TEST_F(ScreenshotCli, HudTextUnlessNoHud) {
  const auto whitePixels = [](const QImage& image) {
    int white = 0;
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 120; ++x) {
        const QColor c = image.pixelColor(x, y);
        white += std::min({c.red(), c.green(), c.blue()}) >= 230;
      }
    }
    return white;
  };
  for (const QStringList& pose :
       {QStringList{}, QStringList{"--walk", "16384,16384,20000,0,-90"}}) {
    for (const bool hud : {true, false}) {
      SCOPED_TRACE((pose.join(' ') + (hud ? "" : " --no-hud")).toStdString());
      QStringList args = QStringList{"--screenshot", Path("out.png")} + pose;
      if (!hud) args << "--no-hud";
      const ViewerRun run = RunViewer(args);
      EXPECT_EQ(run.status, 0) << run.stderrText.toStdString();
      const int white = whitePixels(QImage(Path("out.png")));
      if (hud) {
        EXPECT_GT(white, 20);
      } else {
        EXPECT_EQ(white, 0);
      }
    }
  }
}

// No display at all, or an X display that does not answer (Qt would abort there).
TEST_F(ScreenshotCli, WithoutADisplayItSaysSoAndWritesNothing) {
  Write(Path("sample.dat"), MakeSampleRegion(20, 18, 1));
  for (const QString& display : {QString(), QString(":4093")}) {
    for (const QStringList& args :
         {QStringList{}, QStringList{Path("sample.dat")},
          QStringList{"--screenshot", Path("out.png"), Path("sample.dat")}}) {
      SCOPED_TRACE((display + " " + args.join(' ')).toStdString());
      const ViewerRun run = RunViewer(args, NoDisplay(display));
      EXPECT_EQ(run.status, 3);
      EXPECT_EQ(run.stderrText.count('\n'), 1);
      EXPECT_TRUE(run.stderrText.contains("needs a display") && run.stderrText.contains(display) &&
                  run.stderrText.contains("xvfb-run"))
          << run.stderrText.toStdString();
      EXPECT_EQ(Entries(dir_.path()), QStringList{"sample.dat"});
    }
  }
}

}  // namespace

// --world DIR --screenshot: exit status 0 when every file is clean, 1 when one had messages,
// was broken or a duplicate, 2 when none was readable; stderr names each file that is not ok. The
// picture is written whenever some square is placed; otherwise a picture already there is kept.
TEST_F(ScreenshotCli, WorldExitStatusFollowsTheFolder) {
  const std::vector<std::byte> clean = GeodataBytes(20, 18).Flats(kBlockCount, 100).Take();
  const std::vector<std::byte> other = GeodataBytes(21, 18).Flats(kBlockCount, 120).Take();
  const std::vector<std::byte> unknownId =
      GeodataBytes(21, 18).Flat(5, 0).Word(0x0201).Flats(kBlockCount - 1).Take();
  const std::vector<std::byte> cut = GeodataBytes(21, 18).Flat(5, 0).Take();
  std::vector<std::byte> badSignature = other;
  badSignature[2] = std::byte{0x81};
  struct File {
    const char* name;
    std::vector<std::byte> bytes;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    int status;
    QString stderrText;  // after the folder's name
    bool written;
  };
  const Case cases[] = {
      {"clean", {{"20_18_conv.dat", clean}, {"21_18_conv.dat", other}}, 0, "", true},
      {"messages",
       {{"20_18_conv.dat", clean}, {"21_18_conv.dat", unknownId}},
       1,
       "/21_18_conv.dat: messages: Unknown id ... 0201 adr:0000001A\n",
       true},
      {"broken",
       {{"20_18_conv.dat", clean}, {"21_18_conv.dat", badSignature}},
       1,
       "/21_18_conv.dat: wrong_signature: Uncorrect file signature ...\n",
       true},
      {"incomplete",
       {{"20_18_conv.dat", clean}, {"21_18_conv.dat", cut}},
       1,
       "/21_18_conv.dat: incomplete: holds 1 whole blocks of 65536\n",
       true},
      {"misnamed",
       {{"20_18_conv.dat", clean}, {"22_18_conv.dat", other}},
       1,
       "/22_18_conv.dat: misnamed: named 22_18, header says 21_18\n",
       true},
      {"not drawn",
       {{"20_18_conv.dat", clean}, {"copy.dat", clean}},
       1,
       "/copy.dat: not drawn: 20_18_conv.dat\n",
       true},
      {"nothing readable, placed by its name",
       {{"21_18_conv.dat", badSignature}},
       2,
       "/21_18_conv.dat: wrong_signature: Uncorrect file signature ...\n",
       true},
      {"upper-case names", {{"20_18_CONV.DAT", clean}}, 0, "", true},
      {"placed nowhere",
       {{"broken.dat", badSignature}},
       2,
       "/broken.dat: wrong_signature: Uncorrect file signature ...\n",
       false},
  };
  const QByteArray kept = "a picture of the user's";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir world;
    for (const File& file : c.files)
      Write(world.filePath(file.name), file.bytes);
    const QString out = Path("world.png");
    Write(out, {reinterpret_cast<const std::byte*>(kept.begin()),
                reinterpret_cast<const std::byte*>(kept.end())});
    const ViewerRun run = RunViewer({"--world", world.path(), "--screenshot", out});
    EXPECT_EQ(run.status, c.status) << run.stderrText.toStdString();
    if (!c.stderrText.isEmpty()) {
      EXPECT_TRUE(run.stderrText.contains(world.path() + c.stderrText))
          << run.stderrText.toStdString();
    }
    if (c.written) {
      EXPECT_EQ(QImage(out).size(), QSize(500, 500));
    } else {
      EXPECT_EQ(Contents(out), kept);
      EXPECT_TRUE(
          run.stderrText.endsWith("vardok-viewer: no region to draw; " + out + " not written\n"))
          << run.stderrText.toStdString();
    }
  }

  // An empty folder, and one that cannot be listed, keep it too.
  QTemporaryDir empty;
  const QString keep = Path("keep.png");
  Write(keep, {reinterpret_cast<const std::byte*>(kept.begin()),
               reinterpret_cast<const std::byte*>(kept.end())});
  const ViewerRun none = RunViewer({"--world", empty.path(), "--screenshot", keep});
  EXPECT_EQ(none.status, 2);
  EXPECT_TRUE(none.stderrText.contains("no geodata files in " + empty.path()))
      << none.stderrText.toStdString();

  const ViewerRun missing = RunViewer({"--world", Path("no such folder"), "--screenshot", keep});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.stderrText.contains("Cannot list the folder " + Path("no such folder") +
                                          ": No such file or directory"))
      << missing.stderrText.toStdString();
  EXPECT_EQ(Contents(keep), kept);
}

TEST_F(ScreenshotCli, WorldPictureNotWrittenIsExitStatus3) {
  QTemporaryDir world;
  Write(world.filePath("20_18_conv.dat"), GeodataBytes(20, 18).Flat(100, 0).Take());
  RunOptions limited;
  limited.fileSizeLimit = 100;
  const QString out = Path("world.png");
  const ViewerRun run = RunViewer({"--world", world.path(), "--screenshot", out}, limited);
  EXPECT_EQ(run.status, 3);
  EXPECT_TRUE(run.stderrText.endsWith("Cannot write " + out + ": File too large\n"))
      << run.stderrText.toStdString();
  EXPECT_FALSE(QFile::exists(out));
}

// A region whose blocks on lines 2, 6, 10 ... stand far above the rest: its coarse mesh (lines
// 0, 4, 8 ... and 255), drawn in place of chunks not yet built, is as flat as a flat region's.
// The world screenshot waits for the chunks, so its picture shows the difference.
TEST_F(ScreenshotCli, WorldPictureWaitsForTheChunks) {
  GeodataBytes flat(20, 18), rough(20, 18);
  for (int i = 0; i < kBlocksPerSide; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j) {
      flat.Flat(100, 0);
      rough.Flat(i % 4 == 2 || j % 4 == 2 ? 3000 : 100, 0);
    }
  }
  QImage pictures[2];
  for (int k = 0; k < 2; ++k) {
    QTemporaryDir world;
    Write(world.filePath("20_18_conv.dat"), (k == 0 ? flat : rough).Take());
    const QString out = Path(k == 0 ? "flat.png" : "rough.png");
    const ViewerRun run = RunViewer({"--world", world.path(), "--screenshot", out});
    EXPECT_EQ(run.status, 0) << run.stderrText.toStdString();
    pictures[k] = QImage(out);
  }
  ASSERT_EQ(pictures[0].size(), QSize(500, 500));
  EXPECT_NE(pictures[0], pictures[1]);
}

// --goto and --orbit place the world screenshot's camera: looking straight down from 2000 units
// over a land square's centre the picture is land, over a water square's water. A point outside
// the world's box is a usage error that names the box; --goto needs --world.
TEST_F(ScreenshotCli, WorldPoseOptionsPlaceTheCamera) {
  GeodataBytes land(20, 18), water(21, 18);
  for (int block = 0; block < kBlocksPerSide * kBlocksPerSide; ++block) {
    land.Flat(100, 0);
    water.Flat(100, 300);
  }
  QTemporaryDir world;
  Write(world.filePath("20_18_conv.dat"), land.Take());
  Write(world.filePath("21_18_conv.dat"), water.Take());
  const QString out = Path("pose.png");
  QColor seen[2];
  const RegionNumbers squares[] = {{20, 18}, {21, 18}};
  for (int k = 0; k < 2; ++k) {
    const QString at = QString("%1,%2")
                           .arg(RegionCenterX(squares[k]), 0, 'f', 0)
                           .arg(RegionCenterY(squares[k]), 0, 'f', 0);
    const ViewerRun run = RunViewer(
        {"--world", world.path(), "--screenshot", out, "--goto", at, "--orbit", "0,89,2000"});
    EXPECT_EQ(run.status, 0) << run.stderrText.toStdString();
    seen[k] = QImage(out).pixelColor(250, 400);  // clear of the label at the square's centre
  }
  EXPECT_GT(seen[0].green(), seen[0].blue());
  EXPECT_GT(seen[1].blue(), seen[1].green());

  const ViewerRun outside =
      RunViewer({"--world", world.path(), "--screenshot", out, "--goto", "-1,0"});
  EXPECT_EQ(outside.status, 2);
  const auto number = [](double value) { return QString::number(value, 'f', 0); };
  const QString box = "x " + number(RegionCenterX({20, 18}) - kRegionSize / 2) + " to " +
                      number(RegionCenterX({21, 18}) + kRegionSize / 2) + ", y " +
                      number(RegionCenterY({20, 18}) - kRegionSize / 2) + " to " +
                      number(RegionCenterY({20, 18}) + kRegionSize / 2);
  EXPECT_TRUE(outside.stderrText.endsWith(
      "vardok-viewer: --goto X,Y must lie in the world's box: " + box + "\n"))
      << outside.stderrText.toStdString();

  const QString goTo =
      "--goto: expected X Y (world units), xx_yy (a region) or xx_yy I J (a block)";
  const QString orbit =
      "--orbit AZIMUTH,ELEVATION[,DISTANCE] must be two or three numbers, "
      "ELEVATION from -90 to 90, DISTANCE not negative";
  const QString exaggerate = "--exaggerate K must be one of 1, 2, 4, 8 and 16";
  const struct {
    const char* option;
    QString value;
    QString rule;
  } bad[] = {{"--goto", "0", goTo},
             {"--goto", "0,0,0", goTo},
             {"--goto", "x,0", goTo},
             {"--goto", "20_18,1", goTo},
             {"--orbit", "0", orbit},
             {"--orbit", "0,30,-1", orbit},
             {"--orbit", "0,30,1,1", orbit},
             {"--orbit", "0,95", orbit},
             {"--orbit", "0,180,2000", orbit},
             {"--orbit", "0,-95", orbit},
             {"--exaggerate", "3", exaggerate},
             {"--exaggerate", "0", exaggerate},
             {"--exaggerate", "32", exaggerate},
             {"--exaggerate", "8.0", exaggerate},
             {"--exaggerate", "", exaggerate}};
  for (const auto& c : bad) {
    SCOPED_TRACE((c.option + (" " + c.value)).toStdString());
    const ViewerRun run =
        RunViewer({"--world", world.path(), "--screenshot", out, c.option, c.value}, NoDisplay());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.stderrText, "vardok-viewer: " + c.rule + ": " + c.value + "\n");
  }
}
