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

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <glm/ext/matrix_projection.hpp>
#include <glm/geometric.hpp>

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include "app/main_window.h"
#include "app/viewer_windows.h"
#include "app/world_window.h"
#include "scene/world_view.h"
#include "tests/app/fake_dialogs.h"
#include "tests/geodata/geodata_bytes.h"

#include "app/main_window.h"
#include "app/viewer_model.h"
#include "app/viewer_windows.h"
#include "app/world_window.h"
#include "geodata/reader.h"
#include "geodata/terrain_ray.h"
#include "navigation/pointer_readout.h"
#include "scene/scene_viewer.h"
#include "scene/world_labels.h"
#include "scene/world_view.h"
#include "tests/app/fake_dialogs.h"
#include "tests/geodata/geodata_bytes.h"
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
      {"23_20_conv.dat", "incomplete", "holds 1000 blocks of 65536"},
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

TEST_F(WorldWindowTest, ClosingTheWindowCancelsTheLoad) {
  // So many names for one region (hard links cost no space) that the load cannot end before
  // the window closes, however busy the machine.
  QTemporaryDir big;
  const std::filesystem::path first = Bytes(Write(big, "first.dat", FlatRegion(20, 18).Take()));
  constexpr std::size_t kLinks = 3000;
  for (std::size_t k = 0; k < kLinks; ++k)
    std::filesystem::create_hard_link(first,
                                      first.parent_path() / ("r" + std::to_string(k) + ".dat"));
  const int threads = Threads();
  window_->OpenFolder(Bytes(big.path()));
  ASSERT_GT(Threads(), threads);
  window_->close();
  // Its workers are gone: nothing more is read.
  EXPECT_EQ(Threads(), threads);
}

// A world loaded and drawn, its chunks' workers started: closing the window stops them and
// drops the squares and the panel's rows.
TEST_F(WorldWindowTest, ClosingReleasesTheWorkersAndTheSquares) {
  QTemporaryDir folder;
  Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  const int threads = Threads();
  OpenAndWait(folder);
  window_->view->grabFramebuffer();
  ASSERT_GT(Threads(), threads);
  window_->close();
  EXPECT_EQ(Threads(), threads);
  EXPECT_EQ(window_->view->Squares(), 0);
  EXPECT_EQ(window_->panel->rowCount(), 0);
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
  EXPECT_EQ(glm::dvec3(window_->view->Pivot().Position()), centre);
  EXPECT_LT(glm::length(window_->view->OrbitCamera().Position()), home);

  std::vector<std::string> opened;
  QObject::connect(window_.get(), &WorldWindow::openRegionFile,
                   [&](const std::string& path) { opened.push_back(path); });
  QTest::keyClick(&panel, Qt::Key_Return);
  EXPECT_EQ(opened, std::vector<std::string>{Bytes(east)});

  // A double click on the view goes home again.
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

  // Duplicates of the tall region keep the load going while the wheel turns.
  for (int k = 0; k < 300; ++k)
    std::filesystem::create_hard_link(first,
                                      first.parent_path() / ("r" + std::to_string(k) + ".dat"));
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
  Write(folder, "20_18_conv.dat", FlatRegion(20, 18).Take());
  Write(folder, "21_18_conv.dat", FlatRegion(21, 18).Take());
  OpenAndWait(folder);
  window_->FlyTo(1);
  Camera& camera = window_->view->OrbitCamera();
  camera.SetPosition(camera.Position() * 0.05f);  // about 7 units a pixel

  const RegionNumbers squares[] = {{20, 18}, {21, 18}};
  // The corner of block (130, 125) of region 21_18, near the square's centre.
  const double x = 32768 + 130 * 128, y = 125 * 128;
  const QPoint at = Pixel(Scene(FrameAround(squares), x, y, kHeight));
  QMouseEvent move(QEvent::MouseMove, QPointF(at), window_->view->mapToGlobal(QPointF(at)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window_->view, &move);
  EXPECT_EQ(window_->lblPointer->text(),
            QString::fromUtf8("region 21_18 \u00B7 block 130, 125 \u00B7 x=49408 y=16000 flat "
                              "\u00B7 height 1000 \u00B7 water -125"));

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(window_->view, &leave);
  EXPECT_EQ(window_->lblPointer->text(), "");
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
  const auto hover = [this](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), window_->view->mapToGlobal(QPointF(at)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window_->view, &move);
    return window_->lblPointer->text();
  };
  const RegionNumbers squares[] = {{20, 18}};
  // The corner of block (130, 125), near the square's centre.
  const QPoint at = Pixel(Scene(FrameAround(squares), 130 * 128, 125 * 128, kHeight));
  const QString first = hover(at);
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

  const QString changed = hover(at + QPoint(1, 0));
  EXPECT_TRUE(changed.endsWith(QString::fromUtf8("\u00B7 changed"))) << changed.toStdString();
  EXPECT_EQ(window_->panel->item(0, 1)->text(), "changed");

  const glm::vec3 cameraAt = camera.Position();
  QTest::keyClick(window_->windowHandle(), Qt::Key_F5);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Loaded(); }, 20000));
  EXPECT_EQ(camera.Position(), cameraAt);
  const QString reloaded = hover(Pixel(Scene(FrameAround(squares), 130 * 128, 125 * 128, 500)));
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

  QTest::keyClick(window_->windowHandle(), Qt::Key_L);
  const QImage tinted = CompleteFrame();
  const int pixels = tinted.width() * tinted.height();
  EXPECT_GT(count(tinted, lit), pixels / 10);
  EXPECT_GT(count(tinted, std::span(lit, 1)), pixels / 20);
  if (HasFailure()) tinted.save("world_window_tinted.png");

  QTest::keyClick(window_->windowHandle(), Qt::Key_L);
  EXPECT_EQ(count(CompleteFrame(), lit), 0);
}

class NoReaderEvents : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage&, bool) override { return true; }
};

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
      const QPoint at(x, y);
      QMouseEvent move(QEvent::MouseMove, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(&view, &move);
      // The region view's ground stands MinHeight lower.
      const SightLine sight = PixelSightLine(view.NextFrame(), x, y);
      const glm::dvec3 down(0, 0, state->MinHeight);
      const std::optional<GroundHit> want = regionView.Cast(sight.from - down, sight.to - down);
      if (!want) continue;
      ++named;
      const QString block = QString::fromUtf8("block %1, %2 \u00B7")
                                .arg(want->block / kBlocksPerSide)
                                .arg(want->block % kBlocksPerSide);
      EXPECT_TRUE(window_->lblPointer->text().contains(block))
          << x << ", " << y << ": " << window_->lblPointer->text().toStdString() << " not "
          << block.toStdString();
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
