// The world window driven as a user drives it: loading a folder in the background, the picture
// it draws, the side panel, the camera, the line under the pointer, and its commands.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <glm/ext/matrix_projection.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>

#include "app/main_window.h"
#include "app/viewer_model.h"
#include "app/viewer_windows.h"
#include "app/world_window.h"
#include "geodata/mesh_builder.h"
#include "geodata/reader.h"
#include "geodata/terrain_ray.h"
#include "navigation/orbit_camera.h"
#include "navigation/pointer_readout.h"
#include "scene/scene_viewer.h"
#include "scene/world_labels.h"
#include "scene/world_view.h"
#include "tests/app/fake_dialogs.h"
#include "tests/geodata/geodata_bytes.h"
#include "tests/world/world_folder.h"
#include "tools/sample_region.h"
#include "world/world_frame.h"

namespace {

constexpr int kHeight = 1000;

// A whole region of flat blocks at kHeight; block (i, j)'s water level is -j, below the ground.
GeodataBytes FlatRegion(int x, int y) {
  GeodataBytes bytes(x, y);
  for (int i = 0; i < kBlocksPerSide; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j)
      bytes.Flat(kHeight, -j);
  }
  return bytes;
}

QString Write(const QTemporaryDir& folder, const QString& name,
              const std::vector<std::byte>& data) {
  QFile file(folder.filePath(name));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
  return file.fileName();
}
std::string Bytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

class FolderDialogs : public FakeDialogs {
 public:
  std::optional<QString> ChooseFolder() override {
    if (folders.empty()) return std::nullopt;
    const QString folder = folders.front();
    folders.pop_front();
    return folder;
  }
  std::deque<QString> folders;
};

class WorldWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dialogs = std::make_unique<FolderDialogs>();
    dialogs_ = dialogs.get();
    window_ = std::make_unique<WorldWindow>(std::move(dialogs));
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  void OpenAndWait(const QTemporaryDir& folder) {
    window_->OpenFolder(Bytes(folder.path()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 20000));
  }

  // Flat regions 20_18 and 21_18 side by side, shown; their frame.
  WorldFrame OpenTwoFlatRegions(const QTemporaryDir& folder) {
    Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
    Write(folder, "21_18_conv.dat", FlatRegion(21, 18).Take());
    OpenAndWait(folder);
    const RegionNumbers squares[] = {{20, 18}, {21, 18}};
    return FrameAround(squares);
  }

  QStringList Column(int column) const {
    QStringList texts;
    for (int row = 0; row < window_->panel->rowCount(); ++row)
      texts << window_->panel->item(row, column)->text();
    return texts;
  }

  // The view pixel (x right, y down) where the next frame draws the scene point.
  QPoint Pixel(const glm::dvec3& point) const {
    const FrameTransforms frame = window_->view->NextFrame();
    const glm::dvec3 at =
        glm::project(point, frame.modelView, frame.projection, glm::dvec4(frame.viewport));
    return {static_cast<int>(at.x), frame.viewport[3] - 1 - static_cast<int>(at.y)};
  }

  // Moves the pointer to `at` on the view; returns the line under the view once `done` says
  // it is what the pointer asked for (its grid is read off the window's thread).
  template <typename Done>
  QString Hover(QPoint at, Done done) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), window_->view->mapToGlobal(QPointF(at)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window_->view, &move);
    static_cast<void>(QTest::qWaitFor([&] { return done(window_->PointerLine()); }, 10000));
    return window_->PointerLine();
  }
  static bool Read(const QString& line) {
    return !line.endsWith(QString::fromUtf8("reading\u2026"));
  }

  // The scene point of world x, y at height z in the window's frame, for squares x0..x1, y0..y1.
  static glm::dvec3 Scene(const WorldFrame& frame, double worldX, double worldY, double z) {
    return ToScene(frame, worldX, worldY, z);
  }

  FolderDialogs* dialogs_ = nullptr;
  std::unique_ptr<WorldWindow> window_;
};

// The threads of this process.
int Threads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

class NoReaderEvents : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage&, bool) override { return true; }
};

void ExpectColour(const QImage& image, QPoint at, QColor expected, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(image.rect().contains(at)) << at.x() << ", " << at.y();
  const QColor got = image.pixelColor(at);
  EXPECT_NEAR(got.red(), expected.red(), 3);
  EXPECT_NEAR(got.green(), expected.green(), 3);
  EXPECT_NEAR(got.blue(), expected.blue(), 3);
  if (::testing::Test::HasFailure()) image.save(QString("world_window_%1.png").arg(what));
}

// Flat ground in the light from straight above: the land green x (0.2 + 1).
const QColor kLitGreen(56, 95, 56);
const QColor kSilver(192, 192, 192);
const QColor kRed(230, 0, 0);

}  // namespace

// Squares 20..21 by 18..19: two regions, a file with a wrong signature at 21_18 (placed by its
// name) and no file for 20_19.
TEST_F(WorldWindowTest, DrawsEachSquareByWhatItsFileHolds) {
  QTemporaryDir folder;
  Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  Write(folder, "21_19_conv.dat", FlatRegion(21, 19).Take());
  std::vector<std::byte> broken = FlatRegion(21, 18).Take();
  broken[2] = std::byte{0x81};
  Write(folder, "21_18_conv.dat", broken);
  OpenAndWait(folder);

  EXPECT_EQ(Column(0), QStringList({"20_18_conv.dat", "21_18_conv.dat", "21_19_conv.dat"}));
  EXPECT_EQ(Column(1), QStringList({"ok", "wrong_signature", "ok"}));
  EXPECT_EQ(window_->progress->value(), 3);
  EXPECT_EQ(window_->progress->maximum(), 3);
  EXPECT_EQ(window_->view->Squares(), 3);
  EXPECT_EQ(window_->LoadStatus(), 1);

  const RegionNumbers squares[] = {{20, 18}, {21, 19}};
  const WorldFrame frame = FrameAround(squares);
  // A quarter of a square in from each centre, clear of the labels there.
  const auto inside = [&](RegionNumbers region, double z) {
    return Scene(frame, RegionCenterX(region) + 8192, RegionCenterY(region) + 8192, z);
  };
  const QImage image = window_->view->grabFramebuffer();
  ExpectColour(image, Pixel(inside({20, 18}, kHeight)), kLitGreen, "region");
  ExpectColour(image, Pixel(inside({21, 19}, kHeight)), kLitGreen, "other_region");
  ExpectColour(image, Pixel(inside({21, 18}, 0)), kRed, "broken");
  ExpectColour(image, Pixel(inside({20, 19}, 0)), kSilver, "missing");
  EXPECT_EQ(window_->view->TilesDrawn(), 0);

  // Far off, the four squares are drawn merged into one tile, each part as the square itself.
  Camera& camera = window_->view->OrbitCamera();
  const glm::vec3 home = camera.Position();
  camera.SetPosition(home * 6.0f);
  const QImage far = window_->view->grabFramebuffer();
  EXPECT_EQ(window_->view->TilesDrawn(), 1);
  ExpectColour(far, Pixel(inside({20, 18}, kHeight)), kLitGreen, "far_region");
  ExpectColour(far, Pixel(inside({21, 19}, kHeight)), kLitGreen, "far_other_region");
  ExpectColour(far, Pixel(inside({21, 18}, 0)), kRed, "far_broken");
  ExpectColour(far, Pixel(inside({20, 19}, 0)), kSilver, "far_missing");
  camera.SetPosition(home);

  // The line under the view says what is there where no ground is, and nothing off the world.
  const auto any = [](const QString&) { return true; };
  EXPECT_EQ(Hover(Pixel(inside({21, 18}, 0)), any),
            QString::fromUtf8("region 21_18 \u00B7 wrong signature"));
  EXPECT_EQ(Hover(Pixel(inside({20, 19}, 0)), any),
            QString::fromUtf8("region 20_19 \u00B7 no file here"));
  EXPECT_EQ(Hover({1, 1}, any), "");
}

TEST_F(WorldWindowTest, AnEmptyFolderSaysSo) {
  QTemporaryDir folder;
  OpenAndWait(folder);
  const std::string said = "no geodata files in " + Bytes(folder.path());
  EXPECT_EQ(window_->lblFolder->text().toStdString(), said);
  EXPECT_EQ(window_->Report(), std::vector<std::string>{said});
  EXPECT_EQ(window_->LoadStatus(), 2);
}

// The folder moved away while open: the line says so until F5 reads it again where it is back.
TEST_F(WorldWindowTest, AFolderMovedAwayIsToldUntilF5) {
  QTemporaryDir parent;
  const QString path = parent.filePath("world"), away = parent.filePath("moved");
  ASSERT_TRUE(QDir().mkdir(path));
  QFile::copy(Write(parent, "20_18_conv.dat", FlatRegion(20, 18).Take()), path + "/20_18_conv.dat");
  window_->OpenFolder(Bytes(path));
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 20000));
  const QString gone = "folder moved or removed";
  EXPECT_FALSE(window_->PointerLine().contains(gone));

  ASSERT_TRUE(QDir().rename(path, away));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->PointerLine() == gone; }, 5000))
      << window_->PointerLine().toStdString();
  ASSERT_TRUE(QDir().rename(away, path));
  QTest::keyClick(window_->windowHandle(), Qt::Key_F5);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 20000));
  EXPECT_EQ(window_->PointerLine(), "");
  EXPECT_EQ(window_->view->Squares(), 1);
}

// The generated sample world, 18..23 by 16..20: no files for 19_17 and 22_19, a wrong
// signature at 20_16, an unknown id in 18_18, and a second file for 18_16.
TEST_F(WorldWindowTest, TheSampleWorldShowsHolesBrokenFilesAndTerrain) {
  window_->OpenFolder(VARDOK_SAMPLE_WORLD);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 60000));
  EXPECT_EQ(window_->LoadStatus(), 1);
  const struct {
    const char* name;
    QString status, message;
  } rows[] = {
      {"18_16_conv.dat", "ok", ""},
      {"dup_18_16_conv.dat", "ok", "not drawn: 18_16_conv.dat"},
      {"18_18_conv.dat", "messages", "Unknown id ... 0201 adr:0013EA62"},
      {"20_16_conv.dat", "wrong_signature", "Uncorrect file signature ..."},
      {"23_20_conv.dat", "incomplete", "holds 1000 whole blocks of 65536"},
      {"19_17_conv.dat", "misnamed", "not drawn: 19_16_conv.dat"},
      {"21_18_conv.dat", "ok", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int at = window_->PanelRow(VARDOK_SAMPLE_WORLD "/" + std::string(row.name));
    ASSERT_GE(at, 0);
    EXPECT_EQ(window_->panel->item(at, 1)->text(), row.status);
    EXPECT_EQ(window_->panel->item(at, 2)->text(), row.message);
  }

  window_->GoHome();
  const RegionNumbers corners[] = {{18, 16}, {23, 20}};
  const WorldFrame frame = FrameAround(corners);
  // A quarter of a square east of its centre: clear of its label, and of the terrain of the
  // squares in front, which stands far lower than a quarter of a square.
  const auto east = [&](RegionNumbers region) {
    return Pixel(Scene(frame, RegionCenterX(region) + 8192, RegionCenterY(region), 0));
  };
  const QImage image = window_->view->grabFramebuffer();
  ExpectColour(image, east({19, 17}), kSilver, "missing_19_17");
  ExpectColour(image, east({22, 19}), kSilver, "missing_22_19");
  ExpectColour(image, east({20, 16}), kRed, "broken_20_16");
  for (const RegionNumbers region : {RegionNumbers{18, 20}, RegionNumbers{21, 18},
                                     RegionNumbers{23, 17}, RegionNumbers{18, 16}}) {
    SCOPED_TRACE(testing::Message() << region.x << "_" << region.y);
    const QColor got = image.pixelColor(east(region));
    EXPECT_NE(got, kSilver);
    EXPECT_NE(got, kRed);
  }
}

// Of two files claiming one square, the one named as its header says is drawn; the other's
// row names it.
TEST_F(WorldWindowTest, ACopyIsListedAndTheFileNamedAsItsHeaderIsDrawn) {
  QTemporaryDir folder;
  Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  Write(folder, "copy.dat", FlatRegion(20, 18).Take());
  OpenAndWait(folder);
  EXPECT_EQ(Column(1), QStringList({"ok", "ok"}));
  EXPECT_EQ(Column(2), QStringList({"", "not drawn: 20_18_conv.dat"}));
  EXPECT_EQ(window_->view->Squares(), 1);
  EXPECT_EQ(window_->LoadStatus(), 1);
}

// Opening another folder while one loads drops the first load: what had arrived goes, and
// nothing of it arrives later (whether or not the first load had ended by then).
TEST_F(WorldWindowTest, OpeningAnotherFolderCancelsTheLoadUnderWay) {
  QTemporaryDir big, small;
  const std::vector<std::byte> region = FlatRegion(20, 18).Take();
  constexpr int kBigFiles = 120;
  for (int i = 0; i < kBigFiles; ++i)
    Write(big, QString("%1_18_conv.dat").arg(i + 10), region);
  Write(small, "20_18_conv.dat", region);

  window_->OpenFolder(Bytes(big.path()));
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->view->Squares() > 0; }, 20000));
  window_->OpenFolder(Bytes(small.path()));
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 20000));
  QTest::qWait(200);
  EXPECT_EQ(Column(0), QStringList({"20_18_conv.dat"}));
  EXPECT_EQ(window_->view->Squares(), 1);
  EXPECT_EQ(window_->progress->value(), 1);
  EXPECT_EQ(window_->progress->maximum(), 1);
  EXPECT_EQ(window_->LoadStatus(), 0);
}

// The progress bar's steps draw no frame of their own: a world's frames are drawn when the
// event loop gets to them, however often the loading polls.
TEST_F(WorldWindowTest, OpeningAFolderDrawsNoFrameThere) {
  QTemporaryDir first, second;
  Write(first, "20_18_conv.dat", FlatRegion(20, 18).Take());
  Write(second, "21_18_conv.dat", FlatRegion(21, 18).Take());
  OpenAndWait(first);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->view->Frames() > 0; }, 10000));
  QTest::qWait(300);  // every frame the load asked for is drawn

  window_->view->update();  // a frame waits to be drawn
  const int frames = window_->view->Frames();
  window_->OpenFolder(Bytes(second.path()));
  EXPECT_EQ(window_->view->Frames(), frames);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 20000));
  EXPECT_EQ(window_->progress->value(), 1);
  EXPECT_EQ(window_->progress->maximum(), 1);
}

TEST_F(WorldWindowTest, ClosingTheWindowCancelsTheLoad) {
  // So many regions (stored sparse, they cost no space) that the load cannot end before the
  // window closes, however busy the machine.
  QTemporaryDir big;
  WriteSparseRegions(Bytes(big.path()), 3000);
  const int threads = Threads();
  window_->OpenFolder(Bytes(big.path()));
  ASSERT_GT(Threads(), threads);
  window_->close();
  // Its workers are gone: nothing more is read.
  EXPECT_EQ(Threads(), threads);
}

// A world loaded and drawn, its chunks' workers started: closing the window stops them and
// drops the squares, the panel's rows and the view's GL context; a fresh view draws the next
// folder.
TEST_F(WorldWindowTest, ClosingReleasesTheWorkersAndTheSquares) {
  QTemporaryDir folder;
  Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  const int threads = Threads();
  OpenAndWait(folder);
  window_->view->grabFramebuffer();
  ASSERT_GT(Threads(), threads);
  ASSERT_TRUE(window_->view->isValid());
  window_->close();
  EXPECT_EQ(Threads(), threads);
  EXPECT_EQ(window_->view->Squares(), 0);
  EXPECT_EQ(window_->panel->rowCount(), 0);
  // The view's GL context is gone with the view, and a fresh view draws the next folder.
  EXPECT_FALSE(window_->view->isValid());
  window_->show();
  OpenAndWait(folder);
  const QImage image = window_->view->grabFramebuffer();
  EXPECT_TRUE(window_->view->isValid());
  EXPECT_EQ(window_->view->Squares(), 1);
  EXPECT_NE(image.pixelColor(image.rect().center()), kSilver);
}

// Each poll places only what arrived: a file's row is written once, when it arrives, however
// many polls the load takes.
TEST_F(WorldWindowTest, EachRowIsWrittenOnceAsItsFileArrives) {
  QTemporaryDir folder;
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i)
    Write(folder, QString("%1_18_conv.dat").arg(i + 10), FlatRegion(i + 10, 18).Take());
  const std::size_t before = window_->PanelRowsWritten();
  OpenAndWait(folder);
  EXPECT_EQ(window_->PanelRowsWritten() - before, std::size_t(kFiles));
  EXPECT_EQ(window_->view->Squares(), kFiles);
}

TEST_F(WorldWindowTest, ARowClickedFliesToItsSquareAndEnterOpensItsFile) {
  QTemporaryDir folder;
  Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  const QString east = Write(folder, "23_18_conv.dat", FlatRegion(23, 18).Take());
  OpenAndWait(folder);
  window_->GoHome();
  const float home = glm::length(window_->view->OrbitCamera().Position());

  QTableWidget& panel = *window_->panel;
  const QRect row = panel.visualItemRect(panel.item(1, 0));
  QTest::mouseClick(panel.viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
  const RegionNumbers squares[] = {{20, 18}, {23, 18}};
  const glm::dvec3 centre = RegionOffset(FrameAround(squares), {23, 18});
  // The pivot stands on the ground.
  EXPECT_EQ(glm::dvec3(window_->view->Pivot().Position()), centre + glm::dvec3(0, 0, kHeight));
  EXPECT_LT(glm::length(window_->view->OrbitCamera().Position()), home);

  std::vector<std::string> opened;
  QObject::connect(window_.get(), &WorldWindow::openRegionFile,
                   [&](const std::string& path) { opened.push_back(path); });
  QTest::keyClick(&panel, Qt::Key_Return);
  EXPECT_EQ(opened, std::vector<std::string>{Bytes(east)});

  // A double click on the view goes home again, over the hole in the world's middle; not with a
  // modifier held.
  QTest::mouseDClick(window_->view, Qt::LeftButton, Qt::ControlModifier, {250, 250});
  EXPECT_NE(window_->view->Pivot().Position(), glm::vec3(0, 0, 0));
  QTest::mouseDClick(window_->view, Qt::LeftButton, Qt::NoModifier, {250, 250});
  EXPECT_EQ(window_->view->Pivot().Position(), glm::vec3(0, 0, 0));
  EXPECT_FLOAT_EQ(glm::length(window_->view->OrbitCamera().Position()), home);
}

// Home is taken when a folder opens, before any height is known; a load that ends with the
// camera still there goes home again, and one that ends after the user moved it leaves it.
TEST_F(WorldWindowTest, ALoadThatEndsGoesHomeAgainUnlessTheCameraMoved) {
  QTemporaryDir folder;
  GeodataBytes tall(20, 18);
  for (int k = 0; k < kBlockCount; ++k)
    tall.Flat(20000, 0);
  const std::filesystem::path first = Bytes(Write(folder, "20_18_conv.dat", tall.Take()));
  Write(folder, "26_18_conv.dat", FlatRegion(26, 18).Take());
  Camera& camera = window_->view->OrbitCamera();

  OpenAndWait(folder);
  const glm::vec3 loaded = camera.Position();
  window_->GoHome();
  EXPECT_EQ(camera.Position(), loaded);

  // More regions keep the load going while the wheel turns.
  WriteSparseRegions(first.parent_path(), 300);
  window_->OpenFolder(Bytes(folder.path()));
  ASSERT_FALSE(window_->Loaded());
  QWheelEvent wheel(QPointF(250, 250), window_->view->mapToGlobal(QPointF(250, 250)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(window_->view, &wheel);
  const glm::vec3 moved = camera.Position();
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 20000));
  EXPECT_EQ(camera.Position(), moved);
}

TEST_F(WorldWindowTest, TheLineUnderTheViewNamesTheBlockUnderThePointer) {
  QTemporaryDir folder;
  const WorldFrame frame = OpenTwoFlatRegions(folder);
  window_->FlyTo(1);
  Camera& camera = window_->view->OrbitCamera();
  camera.SetPosition(camera.Position() * 0.05f);  // about 7 units a pixel

  // The corner of block (130, 125) of region 21_18, near the square's centre.
  const double x = 32768 + 130 * 128, y = 125 * 128;
  const QPoint at = Pixel(Scene(frame, x, y, kHeight));
  // The grid is read off the window's thread: until it is in, the line says so.
  EXPECT_EQ(Hover(at, [](const QString&) { return true; }),
            QString::fromUtf8("region 21_18 \u00B7 reading\u2026"));
  EXPECT_EQ(Hover(at, Read),
            QString::fromUtf8("region 21_18 \u00B7 block 130, 125 \u00B7 x=49408 y=16000 flat "
                              "\u00B7 height 1000 \u00B7 water -125"));

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(window_->view, &leave);
  EXPECT_EQ(window_->PointerLine(), "");

  // Ctrl+C copies the last block named, also after the pointer left; pasted into go-to it
  // reaches the same block.
  QTest::keyClick(window_->windowHandle(), Qt::Key_C, Qt::ControlModifier);
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_EQ(copied, QString::fromUtf8("49408 16000\tregion 21_18 \u00B7 block 130, 125 \u00B7 "
                                      "x=49408 y=16000 flat \u00B7 height 1000 \u00B7 water -125"));
  ASSERT_TRUE(window_->GoTo(copied.toStdString()));
  EXPECT_EQ(window_->view->Pivot().Position(), glm::vec3(Scene(frame, x, y, kHeight)));
}

// The pivot stands on the ground drawn where it is: a Ctrl + click puts it on the ground under
// the pointer, the camera keeping its distance and angles; a plain click leaves it; arrows slide
// it, held within the world's box; Page Up zooms out as a wheel notch up does.
TEST_F(WorldWindowTest, ThePivotMovesAlongTheGround) {
  QTemporaryDir folder;
  const WorldFrame frame = OpenTwoFlatRegions(folder);
  const glm::dvec3 ground = Scene(frame, 32768 + 8192, 16384, kHeight);
  const QPoint at = Pixel(ground);
  const glm::vec3 offset = window_->view->OrbitCamera().Position();
  DummyCube& pivot = window_->view->Pivot();
  EXPECT_EQ(pivot.Position(), glm::vec3(0, 0, kHeight));  // home: on the ground at the centre

  QTest::mouseClick(window_->view, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(pivot.Position(), glm::vec3(0, 0, kHeight));
  QTest::mouseClick(window_->view, Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_NEAR(pivot.Position().x, ground.x, 200);
  EXPECT_NEAR(pivot.Position().y, ground.y, 200);
  EXPECT_EQ(pivot.Position().z, kHeight);
  EXPECT_EQ(window_->view->OrbitCamera().Position(), offset);

  ASSERT_TRUE(window_->view->hasFocus());
  for (int k = 0; k < 40; ++k)
    QTest::keyClick(window_->view, Qt::Key_Right);
  EXPECT_EQ(pivot.Position().x, frame.halfWidth);
  EXPECT_EQ(pivot.Position().z, kHeight);
  QTest::keyClick(window_->view, Qt::Key_PageUp);
  EXPECT_NEAR(glm::length(window_->view->OrbitCamera().Position()), glm::length(offset) * 1.1f, 1);
}

// Ctrl+G, a block as the line under the view names it: the pivot stands on it, a marker is drawn
// there, and the line over the marker names that block. Text naming no point, or a point
// outside the world, is refused beside the field. Esc closes the field, then the marker, then
// the window.
TEST_F(WorldWindowTest, GoToReachesABlockAndEscClosesOneThingAPress) {
  QTemporaryDir folder;
  const WorldFrame frame = OpenTwoFlatRegions(folder);

  QTest::keyClick(window_->windowHandle(), Qt::Key_G, Qt::ControlModifier);
  ASSERT_TRUE(window_->edGoTo->isVisible());
  ASSERT_TRUE(window_->edGoTo->hasFocus());
  const struct {
    const char* text;
    QString refusal;
  } refused[] = {
      {"12 x", "expected X Y (world units), xx_yy (a region) or xx_yy I J (a block)"},
      {"22_18", "outside the world: regions 20_18 to 21_18"},
      {"-1 0", "outside the world: regions 20_18 to 21_18"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    window_->edGoTo->setText(c.text);
    QTest::keyClick(window_->edGoTo, Qt::Key_Return);
    EXPECT_EQ(window_->lblGoTo->text(), c.refusal);
    EXPECT_TRUE(window_->edGoTo->isVisible());
    EXPECT_FALSE(window_->view->Marker());
  }

  window_->edGoTo->setText("21_18 130 125");
  QTest::keyClick(window_->edGoTo, Qt::Key_Return);
  EXPECT_FALSE(window_->edGoTo->isVisible());
  const glm::dvec3 block = Scene(frame, 32768 + 130 * 128, 125 * 128, kHeight);
  EXPECT_EQ(window_->view->Pivot().Position(), glm::vec3(block));
  ASSERT_TRUE(window_->view->Marker());
  EXPECT_EQ(*window_->view->Marker(), glm::vec3(block));
  EXPECT_NEAR(glm::length(window_->view->OrbitCamera().Position()), 4000, 0.01);
  ExpectColour(window_->view->grabFramebuffer(), Pixel(block), QColor(255, 220, 0), "marker");
  const QString line = Hover(Pixel(block + glm::dvec3(1, -1, 0)), Read);
  EXPECT_TRUE(line.startsWith(
      QString::fromUtf8("region 21_18 \u00B7 block 130, 125 \u00B7 x=49408 y=16000")))
      << line.toStdString();

  QTest::keyClick(window_->windowHandle(), Qt::Key_G, Qt::ControlModifier);
  QTest::keyClick(window_->windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(window_->edGoTo->isVisible());
  EXPECT_TRUE(window_->view->Marker());
  QTest::keyClick(window_->windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(window_->view->Marker());
  EXPECT_TRUE(window_->isVisible());
  QTest::keyClick(window_->windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
}

// T shows the world as geodata-map orients it, world x to the right and world y down the
// screen: land at 20_18 above water at 20_19, 21_18 to the right. T again: the pose before.
TEST_F(WorldWindowTest, TLooksStraightDownAsTheMapIsDrawn) {
  QTemporaryDir folder;
  Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  Write(folder, "21_18_conv.dat", FlatRegion(21, 18).Take());
  GeodataBytes sea(20, 19);
  for (int k = 0; k < kBlockCount; ++k)
    sea.Flat(0, 500);
  Write(folder, "20_19_conv.dat", sea.Take());
  OpenAndWait(folder);
  Camera& camera = window_->view->OrbitCamera();
  TurnAboutVertical(camera, 2.0f);  // any azimuth
  const glm::vec3 before = camera.Position();
  QTest::mouseClick(window_->view, Qt::LeftButton, {}, {5, 5});
  QTest::keyClick(window_->view, Qt::Key_T);

  const RegionNumbers squares[] = {{20, 18}, {21, 19}};
  const WorldFrame frame = FrameAround(squares);
  const auto centre = [&](RegionNumbers region, double z) {
    return Pixel(Scene(frame, RegionCenterX(region) + 4096, RegionCenterY(region) + 4096, z));
  };
  const QPoint land = centre({20, 18}, kHeight), sea19 = centre({20, 19}, 500),
               east = centre({21, 18}, kHeight);
  EXPECT_LT(land.y(), sea19.y() - 100);
  EXPECT_NEAR(land.x(), sea19.x(), 1);
  EXPECT_GT(east.x(), land.x() + 100);
  EXPECT_NEAR(east.y(), land.y(), 1);
  const QImage image = window_->view->grabFramebuffer();
  ExpectColour(image, land, kLitGreen, "top_down_land");
  const QColor water = image.pixelColor(sea19);
  EXPECT_GT(water.blue(), water.green() + 40);

  QTest::keyClick(window_->view, Qt::Key_T);
  EXPECT_EQ(camera.Position(), before);
  EXPECT_EQ(camera.Up(), glm::vec3(0, 0, 1));

  // --orbit 0,90 is the same pose.
  QTest::keyClick(window_->view, Qt::Key_T);
  const glm::vec3 topDown = camera.Position(), up = camera.Up();
  ASSERT_TRUE(window_->PlaceCamera(WorldPose{std::nullopt, 0, 90, glm::length(topDown)}));
  EXPECT_NEAR(glm::distance(camera.Position(), topDown), 0, 0.1);
  EXPECT_NEAR(glm::distance(camera.Up(), up), 0, 1e-5);
}

// A pose below the horizon (--orbit 0,-30) does not show the world from underneath: the camera
// is raised above the floor wherever it stands, outside the world's box (the floor at the box's
// nearest point) as over a hole (the ground at height 0).
TEST_F(WorldWindowTest, ACameraBelowTheWorldIsRaisedAboveItsFloor) {
  QTemporaryDir folder;
  Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  Write(folder, "22_18_conv.dat", FlatRegion(22, 18).Take());  // 21_18, in the middle, a hole
  OpenAndWait(folder);
  const std::array<double, 2> hole{RegionCenterX({21, 18}), RegionCenterY({21, 18})};
  const struct {
    WorldPose pose;
    double floor;
  } cases[] = {
      // Home's distance: beside 22_18, and below the hole's side of the box.
      {WorldPose{std::nullopt, 90, -30, std::nullopt}, kHeight + 50.0},
      {WorldPose{std::nullopt, 0, -30, std::nullopt}, 50},
      {WorldPose{hole, 0, -30, 2000}, 50},                  // in the hole
      {WorldPose{std::nullopt, 0, -90, std::nullopt}, 50},  // straight below the world's centre
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pose.azimuth << "," << c.pose.elevation);
    ASSERT_TRUE(window_->PlaceCamera(c.pose));
    const glm::vec3 eye =
        window_->view->Pivot().Position() + window_->view->OrbitCamera().Position();
    EXPECT_GE(eye.z, c.floor - 1);
  }
}

// The view takes the room the window gives it; at home a resize goes home again for the new
// shape, so that the whole world stays in view.
TEST_F(WorldWindowTest, AResizedWindowsViewGrowsAndStillShowsTheWholeWorldAtHome) {
  QTemporaryDir folder;
  Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  Write(folder, "23_19_conv.dat", FlatRegion(23, 19).Take());
  OpenAndWait(folder);
  const QSize before = window_->view->size();
  window_->resize(1260, 980);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->view->width() > before.width() + 100; }));
  EXPECT_GT(window_->view->height(), before.height() + 100);
  QApplication::processEvents();
  const RegionNumbers squares[] = {{20, 18}, {23, 19}};
  const WorldFrame frame = FrameAround(squares);
  const QRect inside = window_->view->rect();
  for (const double x : {-frame.halfWidth, frame.halfWidth}) {
    for (const double y : {-frame.halfHeight, frame.halfHeight}) {
      for (const double z : {0.0, double{kHeight}})
        EXPECT_TRUE(inside.contains(Pixel({x, y, z}))) << x << ", " << y << ", " << z;
    }
  }
}

// 200 wheel notches in, low over the generated hills, with heights as they are and drawn 16
// times as high: the camera stops above the ground drawn beneath it rather than diving under
// it, and the bottom half of the picture is terrain.
TEST_F(WorldWindowTest, TheWheelStopsAboveTheGround) {
  window_->OpenFolder(VARDOK_SAMPLE_WORLD);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 60000));
  for (const int k : {1, 16}) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(window_->PlaceCamera(WorldPose{std::nullopt, 0, 5, std::nullopt, k}));
    const QPoint centre = window_->view->rect().center();
    for (int notch = 0; notch < 200; ++notch) {
      QWheelEvent wheel(centre, window_->view->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(window_->view, &wheel);
    }
    const QImage image = window_->view->grabFramebuffer();
    int silver = 0;
    for (int y = image.height() / 2; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x)
        silver += image.pixelColor(x, y) == kSilver;
    }
    EXPECT_LT(silver, image.width() * image.height() / 100);
    if (HasFailure()) image.save(QString("world_window_wheel_in_%1.png").arg(k));
    // The camera stands 50 units above the highest block or water level of the chunk of 64 x 64
    // blocks beneath it, as drawn.
    const RegionNumbers corners[] = {{18, 16}, {23, 20}};  // the sample world's box
    const WorldFrame frame = FrameAround(corners);
    const glm::dvec3 eye = window_->view->LastFrame().cameraPosition;
    const double x = WorldX(frame, eye), y = WorldY(frame, eye);
    auto state = std::make_unique<GeodataState>();
    NoReaderEvents events;
    const std::string file =
        std::string(VARDOK_SAMPLE_WORLD) + "/" + RegionLabel(RegionAt(x, y)) + "_conv.dat";
    ASSERT_TRUE(ReadGeodataFile(file, *state, events).error.empty()) << file;
    const int i = static_cast<int>((x - state->OriginX) / kBlockSize) / 64 * 64;
    const int j = static_cast<int>((y - state->OriginY) / kBlockSize) / 64 * 64;
    float highest = -1e9f;
    for (int a = i; a < i + 64; ++a) {
      for (int b = j; b < j + 64; ++b) {
        const TBlockRecord& block = state->BlockGrid[static_cast<std::size_t>(a * 256 + b)];
        highest = std::max({highest, block.Height, block.WaterLevel});
      }
    }
    EXPECT_GE(eye.z * k, double{highest} * k + 49.9);
  }
}

// Over the generated world at home and from low, with its heights as they are and drawn 8
// times as high, some labels are drawn and no two of them overlap.
TEST_F(WorldWindowTest, NoTwoLabelsOverlap) {
  window_->view->setFixedSize(1000, 800);
  window_->OpenFolder(VARDOK_SAMPLE_WORLD);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 60000));
  for (const WorldPose& pose : {WorldPose{}, WorldPose{std::nullopt, 30, 8, std::nullopt, 1},
                                WorldPose{std::nullopt, 30, 8, std::nullopt, 8}}) {
    SCOPED_TRACE(testing::Message() << pose.elevation << " " << pose.exaggeration);
    ASSERT_TRUE(window_->PlaceCamera(pose));
    window_->view->grabFramebuffer();
    const auto& labels = window_->view->LabelsDrawn();
    EXPECT_GE(labels.size(), 3u);
    for (std::size_t a = 0; a < labels.size(); ++a) {
      for (std::size_t b = a + 1; b < labels.size(); ++b)
        EXPECT_FALSE(labels[a].box.intersects(labels[b].box))
            << labels[a].text << " " << labels[b].text;
    }
  }
}

// Ctrl+S writes the view's picture as it is; a name that is one of the folder's files is refused.
TEST_F(WorldWindowTest, CtrlSSavesTheViewsPicture) {
  QTemporaryDir folder;
  const QString region = Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  OpenAndWait(folder);
  const QString png = folder.filePath("world.png");
  const qint64 size = QFileInfo(region).size();
  dialogs_->saves = {region, png};
  QTest::keyClick(window_->windowHandle(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(QFileInfo(region).size(), size);
  QTest::keyClick(window_->windowHandle(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32),
            window_->view->grabFramebuffer().convertToFormat(QImage::Format_RGB32));
}

// A right click opens the view's menu; Measure from here and Measure to here set A and B on the
// ground, and the line under the view gives the distances; Esc clears them.
TEST_F(WorldWindowTest, ARightClickMeasuresAlongTheGround) {
  QTemporaryDir folder;
  Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  OpenAndWait(folder);
  const RegionNumbers squares[] = {{20, 18}};
  const WorldFrame frame = FrameAround(squares);
  const auto rightClick = [&](const glm::dvec3& at) {
    QTest::mouseClick(window_->view, Qt::RightButton, {}, Pixel(at));
    EXPECT_TRUE(window_->viewMenu->isVisible());
    window_->viewMenu->hide();
  };
  const glm::vec3 camera = window_->view->OrbitCamera().Position();
  rightClick(Scene(frame, 8192, 8192, kHeight));
  EXPECT_EQ(window_->view->OrbitCamera().Position(), camera);  // a click does not turn
  EXPECT_FALSE(window_->acMeasureTo->isEnabled());
  window_->acMeasureFrom->trigger();
  EXPECT_TRUE(window_->PointerLine().endsWith("A set: Measure to here sets B"));
  rightClick(Scene(frame, 8192 + 12800, 8192, kHeight));
  window_->acMeasureTo->trigger();
  const QString line = window_->PointerLine();
  // 12800 units apart to within a pixel's ground, on flat ground.
  const QRegularExpressionMatch across = QRegularExpression("A to B: (\\d+) across").match(line);
  ASSERT_TRUE(across.hasMatch()) << line.toStdString();
  EXPECT_NEAR(across.captured(1).toInt(), 12800, 200);
  EXPECT_TRUE(line.contains("height +0 (+0.00 blocks)")) << line.toStdString();
  // The line joins them over the ground.
  ExpectColour(window_->view->grabFramebuffer(), Pixel(Scene(frame, 8192 + 6400, 8192, kHeight)),
               QColor(255, 120, 0), "measure_line");

  QTest::keyClick(window_->windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(window_->PointerLine().contains("A to B"));
  EXPECT_TRUE(window_->isVisible());
}

// F1 shows the legend over the view, with the level colours while L tints the levels; F1 again
// hides it.
TEST_F(WorldWindowTest, F1ShowsTheLegend) {
  QTest::keyClick(window_->windowHandle(), Qt::Key_F1);
  ASSERT_TRUE(window_->lblLegend->isVisible());
  for (const char* kind : {"flat", "flat under water", "complex", "multilayer", "water"})
    EXPECT_TRUE(window_->lblLegend->text().contains(QString(">%1<").arg(kind))) << kind;
  EXPECT_FALSE(window_->lblLegend->text().contains("level 0"));
  window_->acLevelTint->setChecked(true);
  EXPECT_TRUE(window_->lblLegend->text().contains("level 0: every block"));
  EXPECT_TRUE(window_->lblLegend->text().contains(QColor(61, 229, 61).name()));  // level 0, lit
  QTest::keyClick(window_->windowHandle(), Qt::Key_F1);
  EXPECT_FALSE(window_->lblLegend->isVisible());
}

// A file rewritten in place with new heights, its size and modification time kept (as cp -p
// keeps them): the line under the pointer and the file's row say "changed", and the new height
// is not shown. F5 reads the folder again with the camera where it was, and the new height is
// named.
TEST_F(WorldWindowTest, AFileRewrittenAfterLoadingIsChangedUntilF5) {
  QTemporaryDir folder;
  const QString path = Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  OpenAndWait(folder);
  window_->FlyTo(0);
  Camera& camera = window_->view->OrbitCamera();
  camera.SetPosition(camera.Position() * 0.05f);
  const RegionNumbers squares[] = {{20, 18}};
  // The corner of block (130, 125), near the square's centre.
  const QPoint at = Pixel(Scene(FrameAround(squares), 130 * 128, 125 * 128, kHeight));
  const QString first = Hover(at, Read);
  EXPECT_TRUE(first.contains("height 1000")) << first.toStdString();

  struct stat before {};
  ASSERT_EQ(::stat(Bytes(path).c_str(), &before), 0);
  GeodataBytes lower(20, 18);
  for (int i = 0; i < kBlocksPerSide; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j)
      lower.Flat(500, -j);
  }
  Write(folder, "20_18_conv.dat", lower.Take());
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, Bytes(path).c_str(), times, 0), 0);

  const QString changed = Hover(at + QPoint(1, 0), [](const QString& line) {
    return line.endsWith(QString::fromUtf8("\u00B7 changed"));
  });
  EXPECT_TRUE(changed.endsWith(QString::fromUtf8("\u00B7 changed"))) << changed.toStdString();
  EXPECT_EQ(window_->panel->item(0, 1)->text(), "changed");

  const glm::vec3 cameraAt = camera.Position();
  QTest::keyClick(window_->windowHandle(), Qt::Key_F5);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 20000));
  EXPECT_EQ(camera.Position(), cameraAt);
  const QString reloaded =
      Hover(Pixel(Scene(FrameAround(squares), 130 * 128, 125 * 128, 500)), Read);
  EXPECT_TRUE(reloaded.contains("block 130, 125 \u00B7 x=16640 y=16000 flat \u00B7 height 500 "))
      << reloaded.toStdString();
  EXPECT_EQ(window_->panel->item(0, 1)->text(), "ok");
}

// A region of flat blocks whose ground stands `height(i, j)` high, water far below.
template <typename Height>
GeodataBytes ShapedRegion(int x, int y, Height height) {
  GeodataBytes bytes(x, y);
  for (int i = 0; i < kBlocksPerSide; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j)
      bytes.Flat(height(i, j), -5000);
  }
  return bytes;
}

class WorldChunksTest : public WorldWindowTest {
 protected:
  // A 1 x 1 world of `region`, the pivot at its centre at height z, the camera `back` units
  // behind (-y) and `up` units above it; returns the frame drawn once every chunk it wants is in.
  QImage ShowClose(const GeodataBytes& region, double z, float back, float up) {
    Write(folder_, "20_18_conv.dat", region.Take());
    OpenAndWait(folder_);
    window_->view->Pivot().SetPosition(glm::vec3(0, 0, static_cast<float>(z)));
    window_->view->OrbitCamera().SetPosition(glm::vec3(0, -back, up));
    return CompleteFrame();
  }

  // The frame drawn once every chunk the view wants is in.
  QImage CompleteFrame() {
    QImage image;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          image = window_->view->grabFramebuffer();
          return window_->view->ChunksComplete();
        },
        20000));
    return image;
  }

  QTemporaryDir folder_;
};

// Blocks off the coarse lattice (every 4th block) stand 300 units higher: the coarse mesh is
// flat and evenly lit, the full-resolution chunks are bumps lit by their slopes.
TEST_F(WorldChunksTest, CloseUpDrawsEveryBlock) {
  const QImage image = ShowClose(
      ShapedRegion(20, 18,
                   [](int i, int j) { return i % 4 != 0 && j % 4 != 0 ? kHeight + 300 : kHeight; }),
      kHeight, 1500, 1500);
  const std::array<int, kChunkLevels>& drawn = window_->view->ChunksDrawn();
  EXPECT_GT(drawn[0], 0);
  EXPECT_GT(window_->view->QuadsDrawn(), 0);
  int unlike = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor got = image.pixelColor(x, y);
      if (std::abs(got.red() - kLitGreen.red()) + std::abs(got.green() - kLitGreen.green()) +
              std::abs(got.blue() - kLitGreen.blue()) >
          12)
        ++unlike;
    }
  }
  EXPECT_GT(unlike, image.width() * image.height() / 5);
}

// Rough ground, up to kRough high: a hash of the block, so that no level samples a pattern.
constexpr int kRough = 800;
int RoughHeight(int i, int j) {
  std::uint32_t h = i * 374761393u + j * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<int>((h ^ (h >> 16)) % kRough);
}

// Of the pixels whose line of sight crosses the rough ground's whole height range inside
// |x| < halfX and |y| < halfY (two blocks in from the edges), how many there are and how many
// show the background.
struct Inside {
  int terrain = 0;
  int background = 0;
};
Inside CountInside(const QImage& image, const FrameTransforms& frame, double halfX, double halfY) {
  const auto inside = [&](const glm::dvec3& ray, double z) {
    const glm::dvec3 at = frame.cameraPosition + ray * ((z - frame.cameraPosition.z) / ray.z);
    return std::abs(at.x) < halfX - 2 * kBlockSize && std::abs(at.y) < halfY - 2 * kBlockSize;
  };
  Inside counted;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const glm::dvec3 ray =
          ScreenRay(frame, glm::dvec3(x + 0.5, frame.viewport[3] - y - 0.5, 0.5));
      if (ray.z >= 0 || !inside(ray, kRough) || !inside(ray, -1)) continue;
      ++counted.terrain;
      if (image.pixelColor(x, y) == kSilver) ++counted.background;
    }
  }
  return counted;
}

// Rough ground seen from above at 45 degrees: chunks near the camera at full resolution, farther
// ones coarser. Every pixel whose line of sight crosses the whole height range of the ground
// inside the square must show ground, never the background through a crack between levels.
TEST_F(WorldChunksTest, NoBackgroundShowsBetweenLevels) {
  const QImage image = ShowClose(ShapedRegion(20, 18, RoughHeight), kRough / 2, 16000, 16000);
  const std::array<int, kChunkLevels>& drawn = window_->view->ChunksDrawn();
  ASSERT_GT(std::count_if(drawn.begin(), drawn.end(), [](int n) { return n > 0; }), 1)
      << drawn[0] << " " << drawn[1] << " " << drawn[2];
  const Inside counted =
      CountInside(image, window_->view->LastFrame(), kRegionSize / 2, kRegionSize / 2);
  EXPECT_GT(counted.terrain, image.width() * image.height() / 4);
  EXPECT_EQ(counted.background, 0);
  if (counted.background > 0) image.save("world_chunks_cracks.png");
}

// Chunks built at 45 degrees; then the file changes, so that the chunks that want a finer level
// once the camera comes closer stay coarse stand-ins beside those already built. No background
// shows between a stand-in and its neighbours.
TEST_F(WorldChunksTest, NoBackgroundShowsBesideAStandIn) {
  ShowClose(ShapedRegion(20, 18, RoughHeight), kRough / 2, 16000, 16000);
  Write(folder_, "20_18_conv.dat", ShapedRegion(20, 18, [](int, int) { return 0; }).Take());
  window_->view->OrbitCamera().SetPosition(glm::vec3(0, -9000, 9000));
  const QImage image = CompleteFrame();
  const std::array<int, kChunkLevels>& drawn = window_->view->ChunksDrawn();
  ASSERT_GT(drawn[0] + drawn[1] + drawn[2], 0);
  ASSERT_LT(drawn[0] + drawn[1] + drawn[2], kChunksPerRegion);  // the rest are stand-ins
  const Inside counted =
      CountInside(image, window_->view->LastFrame(), kRegionSize / 2, kRegionSize / 2);
  EXPECT_GT(counted.terrain, image.width() * image.height() / 4);
  EXPECT_EQ(counted.background, 0);
  if (counted.background > 0) image.save("world_stand_in_cracks.png");
}

// Two rough squares side by side along x, seen from beyond the first: it is near enough to be
// drawn in chunks, the second, more than 48000 units off, is drawn whole from its coarse mesh.
// Where the two meet no background shows through.
TEST_F(WorldChunksTest, NoBackgroundShowsBetweenASquareInChunksAndACoarseOne) {
  Write(folder_, "20_18_conv.dat", ShapedRegion(20, 18, RoughHeight).Take());
  Write(folder_, "21_18_conv.dat", ShapedRegion(21, 18, RoughHeight).Take());
  OpenAndWait(folder_);
  window_->view->Pivot().SetPosition(glm::vec3(0, 0, kRough / 2));
  window_->view->OrbitCamera().SetPosition(glm::vec3(-60000, 0, 12000));
  const QImage image = CompleteFrame();
  const std::array<int, kChunkLevels>& drawn = window_->view->ChunksDrawn();
  ASSERT_GT(drawn[0] + drawn[1] + drawn[2], 0);
  ASSERT_LT(drawn[0] + drawn[1] + drawn[2], 2 * kChunksPerRegion);
  const Inside counted =
      CountInside(image, window_->view->LastFrame(), kRegionSize, kRegionSize / 2);
  EXPECT_GT(counted.terrain, image.width() * image.height() / 10);
  EXPECT_EQ(counted.background, 0);
  if (counted.background > 0) image.save("world_chunks_seam.png");
}

// A pit makes the world's floor far below the ground (off the chunks' edges, whose skirts reach
// as low as the ground along them); seen from outside the world and above, steeply enough that
// no line of sight passing under the edge meets the pit, the square's edge stands above the
// background, with no skirt hanging from it as a wall.
TEST_F(WorldChunksTest, NoWallHangsFromTheWorldsEdge) {
  ShowClose(ShapedRegion(20, 18, [](int i, int j) { return i == 100 && j == 100 ? -3000 : 0; }), 0,
            1500, 1500);
  const double edge = -kRegionSize / 2;
  window_->view->Pivot().SetPosition(glm::vec3(static_cast<float>(edge), 0, 0));
  window_->view->OrbitCamera().SetPosition(glm::vec3(-3000, 0, 3000));
  const QImage image = CompleteFrame();
  const FrameTransforms frame = window_->view->LastFrame();
  int below = 0, wall = 0, ground = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const glm::dvec3 ray =
          ScreenRay(frame, glm::dvec3(x + 0.5, frame.viewport[3] - y - 0.5, 0.5));
      const bool background = image.pixelColor(x, y) == kSilver;
      ground += !background;
      if (ray.x <= 0) continue;
      // Where the line of sight passes the edge's vertical plane.
      const glm::dvec3 at = frame.cameraPosition + ray * ((edge - frame.cameraPosition.x) / ray.x);
      if (std::abs(at.y) > kRegionSize / 2 - kBlockSize || at.z > -200 || at.z < -2800) continue;
      ++below;
      wall += !background;
    }
  }
  EXPECT_GT(ground, image.width() * image.height() / 10);
  EXPECT_GT(below, image.width() * image.height() / 10);
  EXPECT_EQ(wall, 0);
}

// L tints the chunks by level, L again stops. Ground with bumps that only full resolution
// draws, close up: the chunks near the camera at level 0 (green), farther ones coarser.
// A camera 20 units over flat ground, looking along it at a pivot 15000 units off: the ground
// below the view's bottom edge is about 30 units out, and the rows there show it, not the
// background.
TEST_F(WorldChunksTest, ACameraLowOverTheGroundSeesItInTheBottomRows) {
  const QImage image = ShowClose(FlatRegion(20, 18), kHeight, 15000, 20);
  int background = 0;
  for (int y = image.height() - 5; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      background += image.pixelColor(x, y) == kSilver;
  }
  EXPECT_EQ(background, 0);
  if (background > 0) image.save("world_low_camera.png");
}

// A ramp rising 8 units a block along x. E steps the heights up to x 8 (view focus): each
// step the ground shows the colour the lighting rule, c * (0.2 + max(N.L, 0)), gives for the
// slope as drawn, N and L taken among the drawn heights with the light kLightHeight above the
// square's centre drawn as high as the rest; "height x 8" shows in the upper right corner, and
// the line under the view names the true height. Shift+E steps back down.
TEST_F(WorldChunksTest, ReliefIsDrawnHigherAndLitByItsDrawnSlope) {
  Write(folder_, "20_18_conv.dat",
        ShapedRegion(20, 18, [](int i, int) { return static_cast<std::int16_t>(8 * i); }).Take());
  OpenAndWait(folder_);
  WorldView& view = *window_->view;
  QTest::mouseClick(window_->view, Qt::LeftButton, {}, {5, 5});
  const auto darkCorner = [](const QImage& image) {
    int dark = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = image.width() - 100; x < image.width(); ++x)
        dark += qGray(image.pixel(x, y)) < 60;
    }
    return dark;
  };
  for (const int k : {1, 2, 4, 8}) {
    SCOPED_TRACE(k);
    if (k > 1) QTest::keyClick(window_->windowHandle(), Qt::Key_E);
    ASSERT_EQ(view.Exaggeration(), k);
    view.Pivot().SetPosition(glm::vec3(0, 0, 1024.0f * static_cast<float>(k)));
    view.OrbitCamera().SetPosition(glm::vec3(0, -9000, 12000));
    const QImage image = CompleteFrame();
    const glm::dvec3 light(0, 0, double{kLightHeight} * k);
    const glm::dvec3 normal = glm::normalize(glm::dvec3(-8.0 * k / kBlockSize, 0, 1));
    for (const int i : {100, 160}) {
      // The corner of block (i, 97), off the square's label at its centre.
      const glm::dvec3 corner(i * kBlockSize - kRegionSize / 2, kRegionSize / 2 - 97 * kBlockSize,
                              8 * i);
      const glm::dvec3 drawn = corner * glm::dvec3(1, 1, k);
      const double lit = 0.2 + std::max(glm::dot(normal, glm::normalize(light - drawn)), 0.0);
      const QColor expected(static_cast<int>(std::lround(kLandGreen.r * lit * 255)),
                            static_cast<int>(std::lround(kLandGreen.g * lit * 255)),
                            static_cast<int>(std::lround(kLandGreen.b * lit * 255)));
      const QPoint at = Pixel(corner);
      ExpectColour(image, at, expected, "ramp");
      const QString line = Hover(at, Read);
      EXPECT_TRUE(line.contains(QString("block %1, 97 ").arg(i))) << line.toStdString();
      EXPECT_TRUE(line.contains(QString(" height %1 ").arg(8 * i))) << line.toStdString();
    }
    if (k == 1) {
      EXPECT_EQ(darkCorner(image), 0);
    } else {
      EXPECT_GT(darkCorner(image), 200);  // the label's box
    }
  }
  QTest::keyClick(window_->windowHandle(), Qt::Key_E);
  EXPECT_EQ(view.Exaggeration(), 16);
  QTest::keyClick(window_->windowHandle(), Qt::Key_E);
  EXPECT_EQ(view.Exaggeration(), 16);
  QTest::keyClick(window_->windowHandle(), Qt::Key_E, Qt::ShiftModifier);
  EXPECT_EQ(view.Exaggeration(), 8);
  QTest::keyClick(window_->windowHandle(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(view.Exaggeration(), 8);
  // The view's key: with the panel's focus it is the panel's.
  window_->panel->setFocus();
  QTest::keyClick(window_->windowHandle(), Qt::Key_E);
  EXPECT_EQ(view.Exaggeration(), 8);
}

TEST_F(WorldChunksTest, LTogglesTheLevelTint) {
  // The tints of levels 0, 1 and 2 and of coarse squares, on flat ground x (0.2 + 1).
  const QColor lit[] = {{61, 230, 61}, {255, 245, 61}, {255, 92, 61}, {92, 138, 255}};
  const auto count = [](const QImage& image, std::span<const QColor> colours) {
    int pixels = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor got = image.pixelColor(x, y);
        pixels += std::any_of(colours.begin(), colours.end(), [&](const QColor& c) {
          return std::abs(got.red() - c.red()) <= 3 && std::abs(got.green() - c.green()) <= 3 &&
                 std::abs(got.blue() - c.blue()) <= 3;
        });
      }
    }
    return pixels;
  };
  const QImage plain = ShowClose(
      ShapedRegion(20, 18,
                   [](int i, int j) { return i % 4 != 0 && j % 4 != 0 ? kHeight + 300 : kHeight; }),
      kHeight, 1500, 1500);
  EXPECT_EQ(count(plain, lit), 0);

  // L is the view's key: with the panel's focus it is the panel's.
  window_->panel->setFocus();
  QTest::keyClick(window_->windowHandle(), Qt::Key_L);
  EXPECT_FALSE(window_->acLevelTint->isChecked());
  QTest::mouseClick(window_->view, Qt::LeftButton, {}, {5, 5});
  ASSERT_TRUE(window_->view->hasFocus());
  QTest::keyClick(window_->windowHandle(), Qt::Key_L);
  const QImage tinted = CompleteFrame();
  const int pixels = tinted.width() * tinted.height();
  EXPECT_GT(count(tinted, lit), pixels / 10);
  EXPECT_GT(count(tinted, std::span(lit, 1)), pixels / 20);
  if (HasFailure()) tinted.save("world_window_tinted.png");

  QTest::keyClick(window_->windowHandle(), Qt::Key_L);
  EXPECT_EQ(count(CompleteFrame(), lit), 0);
}

// Seen low across a wall, the region behind it has no label; without the wall it has.
TEST_F(WorldChunksTest, ALabelBehindAHillIsNotDrawn) {
  for (const int wall : {1000, 5000}) {
    SCOPED_TRACE(wall);
    QTemporaryDir folder;
    Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
    // Rows 20 to 39 of 20_19, next to 20_18, as high as the wall; the camera is over row 184.
    Write(folder, "20_19_conv.dat", ShapedRegion(20, 19, [&](int, int j) {
                                      return j >= 20 && j < 40 ? wall : kHeight;
                                    }).Take());
    OpenAndWait(folder);
    const RegionNumbers squares[] = {{20, 18}, {20, 19}};
    const glm::dvec3 target = Scene(FrameAround(squares), 16384, 16384, kHeight);
    window_->view->Pivot().SetPosition(glm::vec3(target));
    window_->view->OrbitCamera().SetPosition({0, -40000, 1500});
    CompleteFrame();
    const auto& labels = window_->view->LabelsDrawn();
    EXPECT_EQ(
        std::count_if(labels.begin(), labels.end(),
                      [](const WorldView::DrawnLabel& label) { return label.text == "20_18"; }),
        wall == kHeight ? 1 : 0);
  }
}

// Pixels of the world view's picture that its overlays cover: the square's border lines (1
// pixel wide, drawn over everything) and its label's box around the label's place.
class Overlays {
 public:
  Overlays(const FrameTransforms& frame, double halfSide) {
    const double h = halfSide;
    const glm::dvec3 corners[] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    for (const glm::dvec3& corner : corners) {
      const glm::dvec3 at =
          glm::project(corner, frame.modelView, frame.projection, glm::dvec4(frame.viewport));
      corners_.push_back({at.x, frame.viewport[3] - at.y});
    }
    label_ = LabelPlace(frame, -h, -h, h, h, 0, 0);
  }

  bool Covers(int x, int y) const {
    const glm::dvec2 p(x + 0.5, y + 0.5);
    // "20_18" in 11-pixel bold is about 40 x 15 pixels with its margin.
    if (label_ && std::abs(p.x - label_->x) < 32 && std::abs(p.y - label_->y) < 12) return true;
    for (std::size_t k = 0; k < corners_.size(); ++k) {
      const glm::dvec2 a = corners_[k], b = corners_[(k + 1) % corners_.size()];
      const double t = std::clamp(glm::dot(p - a, b - a) / glm::dot(b - a, b - a), 0.0, 1.0);
      if (glm::length(p - (a + t * (b - a))) < 1.5) return true;
    }
    return false;
  }

 private:
  std::vector<glm::dvec2> corners_;
  std::optional<glm::dvec2> label_;
};

// A generated region as a 1 x 1 world, everything at full resolution and without water, seen
// from the region view's home pose, against the region view's picture of the same file with
// its ground only: only ridges that overlap may differ, as the region view draws in mesh order
// without depth testing.
TEST_F(WorldChunksTest, AtFullResolutionTheWorldLooksAsTheRegionView) {
  const RegionNumbers region{20, 18};
  const std::string path = Bytes(Write(folder_, "20_18_conv.dat", MakeSampleRegion(20, 18, 1)));
  window_->view->setFixedSize(WorldView::kSize, WorldView::kSize);  // the region view's

  std::unique_ptr<::Scene> scene = MakeScene();
  StartScene(*scene);
  SceneViewer regionView(*scene);  // never shown, 500 x 500
  auto state = std::make_unique<GeodataState>();
  NoReaderEvents events;
  ASSERT_TRUE(ReadGeodataFile(path, *state, events).error.empty());
  BuildTerrain(*scene, *state, false, true);
  scene->txtCoords->SetVisible(false);
  scene->GLSphere1->SetVisible(false);  // the pointer's marker
  const QImage regionPicture = regionView.grabFramebuffer();
  const Camera& home = *scene->camView;

  OpenAndWait(folder_);
  WorldView& view = *window_->view;
  view.SetFullResolution(true);
  view.SetGroundOnly(true);
  // The region view's scene frame is the region's own frame with z = height - the file's lowest
  // height (never above 0); in the world frame z = height, and the region sits at its offset.
  // The orbit camera is placed relative to the pivot it looks at.
  const glm::dvec3 offset =
      RegionOffset(FrameAround(std::span(&region, 1)), region) + glm::dvec3(0, 0, state->MinHeight);
  const glm::dvec3 target(home.Target->WorldPosition());
  view.Pivot().SetPosition(glm::vec3(offset + target));
  view.OrbitCamera().SetPosition(glm::vec3(glm::dvec3(home.WorldPosition()) - target));
  view.OrbitCamera().SetUp(home.Up());
  ASSERT_EQ(view.OrbitCamera().FocalLength, home.FocalLength);
  ASSERT_EQ(view.size(), regionView.size());
  // The same view transform (up to the offset) and the same field of view: the projections
  // differ only in their near and far planes, which leave x and y on screen alone.
  const FrameTransforms worldFrame = view.NextFrame();
  const FrameTransforms regionFrame = regionView.LastFrame();
  const glm::dmat4 shifted = glm::translate(regionFrame.modelView, -offset);
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      EXPECT_NEAR(worldFrame.modelView[column][row], shifted[column][row], 1e-6)
          << column << ", " << row;
    }
    for (const int row : {0, 1, 3}) {  // x, y and w; row 2 is depth
      EXPECT_NEAR(worldFrame.projection[column][row], regionFrame.projection[column][row], 1e-12)
          << column << ", " << row;
    }
  }
  const QImage worldPicture = CompleteFrame();
  ASSERT_EQ(worldPicture.size(), regionPicture.size());

  const Overlays overlays(view.LastFrame(), kRegionSize / 2);
  struct Difference {
    int levels, x, y;
  };
  std::vector<Difference> differences;
  int terrain = 0, matching = 0;
  for (int y = 0; y < worldPicture.height(); ++y) {
    for (int x = 0; x < worldPicture.width(); ++x) {
      const QColor a = worldPicture.pixelColor(x, y), b = regionPicture.pixelColor(x, y);
      if (a == kSilver || b == kSilver || overlays.Covers(x, y)) continue;
      ++terrain;
      const int levels = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                   std::abs(a.blue() - b.blue())});
      if (levels <= 8) ++matching;
      differences.push_back({levels, x, y});
    }
  }
  ASSERT_GT(terrain, worldPicture.width() * worldPicture.height() / 4);
  const double share = static_cast<double>(matching) / terrain;
  if (share < 0.95) {
    std::sort(differences.begin(), differences.end(),
              [](const Difference& a, const Difference& b) { return a.levels > b.levels; });
    std::string worst;
    for (std::size_t k = 0; k < std::min<std::size_t>(10, differences.size()); ++k) {
      const Difference& d = differences[k];
      worst += " (" + std::to_string(d.x) + ", " + std::to_string(d.y) + ") " +
               worldPicture.pixelColor(d.x, d.y).name().toStdString() + " against " +
               regionPicture.pixelColor(d.x, d.y).name().toStdString() + ";";
    }
    ADD_FAILURE() << matching << " of " << terrain << " terrain pixels within 8 levels (" << share
                  << "); the worst:" << worst;
    worldPicture.save("world_like_region_world.png");
    regionPicture.save("world_like_region_region.png");
    QImage unlike(worldPicture.size(), QImage::Format_RGB32);
    unlike.fill(Qt::white);
    for (const Difference& d : differences)
      unlike.setPixelColor(d.x, d.y, d.levels > 8 ? QColor(Qt::red) : QColor(Qt::gray));
    unlike.save("world_like_region_unlike.png");
  }
}

// Close up at full resolution, over the sample region's hills and cliffs, the line under the
// view names the block the region view's own cast names for the same line of sight, as the
// region view's readout does.
TEST_F(WorldChunksTest, AtFullResolutionTheLineNamesTheBlockTheRegionViewNames) {
  const std::string path = Bytes(Write(folder_, "20_18_conv.dat", MakeSampleRegion(20, 18, 1)));
  auto state = std::make_unique<GeodataState>();
  NoReaderEvents events;
  ASSERT_TRUE(ReadGeodataFile(path, *state, events).error.empty());
  const GroundSurface regionView(*state);
  OpenAndWait(folder_);
  WorldView& view = *window_->view;
  view.SetFullResolution(true);
  const float centre = state->BlockGrid[128 * kBlocksPerSide + 128].Height;
  view.Pivot().SetPosition(glm::vec3(0, 0, centre));
  view.OrbitCamera().SetPosition(glm::vec3(0, -3000, 2000));
  CompleteFrame();
  int named = 0;
  for (int y = 5; y < WorldView::kSize; y += 30) {
    for (int x = 5; x < WorldView::kSize; x += 30) {
      const QString line = Hover({x, y}, Read);
      // The region view's ground stands MinHeight lower.
      const SightLine sight = PixelSightLine(view.NextFrame(), x, y);
      const glm::dvec3 down(0, 0, state->MinHeight);
      const std::optional<GroundHit> want = regionView.Cast(sight.from - down, sight.to - down);
      if (!want) continue;
      ++named;
      const QString block = QString::fromUtf8("block %1, %2 \u00B7")
                                .arg(want->block / kBlocksPerSide)
                                .arg(want->block % kBlocksPerSide);
      EXPECT_TRUE(line.contains(block))
          << x << ", " << y << ": " << line.toStdString() << " not " << block.toStdString();
    }
  }
  EXPECT_GT(named, 150);
}

TEST_F(WorldWindowTest, CtrlOOpensTheChosenFolderAndEscClosesTheWindow) {
  QTemporaryDir folder;
  Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  dialogs_->folders.push_back(folder.path());
  QTest::keyClick(window_->windowHandle(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 20000));
  EXPECT_EQ(Column(0), QStringList({"20_18_conv.dat"}));

  QTest::keyClick(window_->windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
}

// Both windows of the program, as main makes them.
class ViewerWindowsTest : public ::testing::Test {
 protected:
  ViewerWindows windows_{false, [this] {
                           auto dialogs = std::make_unique<FolderDialogs>();
                           made_.push_back(dialogs.get());
                           return dialogs;
                         }};
  std::vector<FolderDialogs*> made_;
};

void Drop(QWidget& window, const QString& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  const QPoint at(window.width() / 2, window.height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.windowHandle(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.windowHandle(), &drop);
  EXPECT_TRUE(drop.isAccepted());
}

// A folder dropped on the region window opens the world; a file dropped on the world window
// opens in the region window; Enter on a malformed file's row closes the region window only.
TEST_F(ViewerWindowsTest, FoldersGoToTheWorldAndFilesToTheRegionWindow) {
  QTemporaryDir folder;
  const QString good = Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  GeodataBytes unknownId(21, 18);
  unknownId.Flat(0, 0).Word(0x0201);
  Write(folder, "21_18_conv.dat", unknownId.Take());

  TForm1& region = windows_.Region();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&region));
  Drop(region, folder.path());
  ASSERT_TRUE(
      QTest::qWaitFor([this] { return windows_.World() && windows_.World()->Loaded(); }, 20000));
  WorldWindow& world = *windows_.World();
  EXPECT_TRUE(world.isVisible());
  EXPECT_EQ(world.panel->rowCount(), 2);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&world));

  region.close();
  Drop(world, good);
  ASSERT_TRUE(QTest::qWaitFor([&] { return region.lblFileName->text() == "20_18_conv.dat"; }));
  EXPECT_TRUE(region.isVisible());

  world.panel->setCurrentCell(1, 0);
  QTest::keyClick(world.panel, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !region.isVisible(); }));
  EXPECT_TRUE(world.isVisible());
  EXPECT_EQ(made_.front()->boxes.size(), 1u);  // the unknown id's message, in the region window
}

// Sorted by status with problems only shown, each row still reaches its own file: Enter opens
// it, and moving the current row with the keys flies to its square; typing finds a name.
TEST_F(WorldWindowTest, ThePanelFindsProblemsSortedAndFiltered) {
  window_->OpenFolder(VARDOK_SAMPLE_WORLD);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 60000));
  QTableWidget& panel = *window_->panel;
  EXPECT_EQ(panel.currentRow(), -1);
  EXPECT_EQ(window_->lblCounts->text(),
            QString::fromUtf8("30 files: 26 ok, 1 messages, 1 wrong signature, 1 incomplete, 1 "
                              "misnamed \u00B7 2 not drawn"));

  window_->cbProblemsOnly->setChecked(true);
  panel.sortByColumn(1, Qt::DescendingOrder);
  QStringList shown;
  for (int row = 0; row < panel.rowCount(); ++row) {
    if (!panel.isRowHidden(row))
      shown << panel.item(row, 0)->text() + " " + panel.item(row, 1)->text();
  }
  EXPECT_EQ(shown, QStringList({"20_16_conv.dat wrong_signature", "dup_18_16_conv.dat ok",
                                "19_17_conv.dat misnamed", "18_18_conv.dat messages",
                                "23_20_conv.dat incomplete"}));

  const std::string folder = VARDOK_SAMPLE_WORLD "/";
  std::vector<std::string> opened;
  QObject::connect(window_.get(), &WorldWindow::openRegionFile,
                   [&](const std::string& path) { opened.push_back(path); });
  panel.setFocus();
  panel.setCurrentCell(window_->PanelRow(folder + "23_20_conv.dat"), 1);
  QTest::keyClick(&panel, Qt::Key_Return);
  EXPECT_EQ(opened, std::vector<std::string>{folder + "23_20_conv.dat"});

  // Down from 19_17's row reaches 18_18's, and the camera looks at its square.
  panel.setCurrentCell(window_->PanelRow(folder + "19_17_conv.dat"), 0);
  QTest::keyClick(&panel, Qt::Key_Down);
  EXPECT_EQ(panel.currentRow(), window_->PanelRow(folder + "18_18_conv.dat"));
  const RegionNumbers corners[] = {{18, 16}, {23, 20}};
  const glm::dvec3 square = RegionOffset(FrameAround(corners), {18, 18});
  EXPECT_EQ(window_->view->Pivot().Position().x, square.x);
  EXPECT_EQ(window_->view->Pivot().Position().y, square.y);

  window_->cbProblemsOnly->setChecked(false);
  panel.sortByColumn(0, Qt::AscendingOrder);
  panel.setCurrentCell(0, 2);
  QTest::keyClicks(&panel, "23");
  EXPECT_TRUE(panel.item(panel.currentRow(), 0)->text().startsWith("23_"));
}
