// The readout label: what block is under the pointer, after every pointer move, wheel turn, key
// and F2, in both camera modes, driven through the window as the window system drives it.

#include <cmath>
#include <memory>
#include <optional>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QWheelEvent>

#include "app/help_pane.h"
#include "navigation/pointer_readout.h"
#include "tests/app/window_fixture.h"

namespace {

// Region 20_18 as a whole file of flat blocks at height 0: the ground is the plane z = 0, and
// water levels i - j tell the blocks apart.
GeodataBytes FlatRegion() {
  GeodataBytes bytes(20, 18);
  for (int i = 0; i < kBlocksPerSide; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j)
      bytes.Flat(0, i - j);
  }
  return bytes;
}

// What the label must say for view pixel (x, y) drawn with `frame`: the block whose corner is
// nearest to where the pixel's line of sight meets the plane z = 0, or nothing off the region.
QString OnPlane(const FrameTransforms& frame, int x, int y) {
  const SightLine sight = PixelSightLine(frame, x, y);
  const double t = sight.from.z / (sight.from.z - sight.to.z);
  if (t < 0 || t > 1) return "";
  const glm::dvec3 ground = sight.from + t * (sight.to - sight.from);
  const long i = std::lround((ground.x + 16384) / 128), j = std::lround((16384 - ground.y) / 128);
  if (i < 0 || i >= kBlocksPerSide || j < 0 || j >= kBlocksPerSide) return "";
  return QString::fromStdString(
      BlockReadout(Geodata, static_cast<int>(i * kBlocksPerSide + j), '.'));
}

}  // namespace

class ReadoutTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view().Frames() > 0; }));
  }

  SceneViewer& view() { return *form_->GLSceneViewer1; }
  QString Readout() const { return form_->lblReadout->text(); }
  void MoveTo(int x, int y) { QTest::mouseMove(window_, InView(x, y)); }
  void Wheel(int delta) {
    const QPoint at = InView(250, 250);
    QWheelEvent wheel(at, form_->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window_, &wheel);
  }
  // What a frame drawn now uses (grabbing the view draws one).
  const FrameTransforms& DrawnFrame() {
    view().grabFramebuffer();
    return view().LastFrame();
  }
};

TEST_F(ReadoutTest, SitsUnderTheHelpPaneAndIsEmptyBeforeAFile) {
  const QRect place(At(form_->lblReadout, {0, 0}), form_->lblReadout->size());
  EXPECT_EQ(place.left(), 528);
  EXPECT_GE(place.top(), 465);
  EXPECT_LE(place.bottom(), 540);
  EXPECT_TRUE(form_->lblReadout->isVisible());

  // The placeholder square is no file's ground.
  for (const auto& [x, y] : {std::pair{250, 250}, {100, 400}}) {
    MoveTo(x, y);
    EXPECT_EQ(Readout(), "");
  }
}

// The widest readout a file can give, a multilayer block with the longest numbers, keeps to two
// lines: neither wraps in the label.
TEST_F(ReadoutTest, TheWidestReadoutTakesTwoLines) {
  auto state = std::make_unique<GeodataState>();
  TBlockRecord& block = state->BlockGrid[kBlocksPerSide * kBlocksPerSide - 1];
  block.X = block.Y = -655360;  // region 0_0's origin, the farthest from 0
  block.Height = block.WaterLevel = -32768;
  block.BlockType = 0xFFFF;
  const QString text =
      QString::fromStdString(BlockReadout(*state, kBlocksPerSide * kBlocksPerSide - 1, ','));
  const QFontMetrics metrics(form_->lblReadout->font());
  const QStringList lines = text.split('\n');
  ASSERT_EQ(lines.size(), 2);
  for (const QString& line : lines) {
    EXPECT_LE(metrics.horizontalAdvance(line), form_->lblReadout->contentsRect().width())
        << line.toStdString();
  }
}

TEST_F(ReadoutTest, NamesTheBlockUnderThePointerAndNothingOffTheRegion) {
  form_->OpenFile(WriteFile("20_18_conv.dat", FlatRegion()));
  const FrameTransforms& frame = DrawnFrame();

  MoveTo(250, 250);
  EXPECT_EQ(Readout(),
            "block 128, 129 \u00B7 x=16384 y=16512\nflat \u00B7 height 0 \u00B7 water -1");
  for (const auto& [x, y] : {std::pair{30, 400}, {400, 230}, {123, 321}}) {
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    // A move draws at most one frame: writing the label draws none.
    const int frames = view().Frames();
    MoveTo(x, y);
    QTest::qWait(30);
    EXPECT_LE(view().Frames() - frames, 1);
    EXPECT_EQ(Readout(), OnPlane(frame, x, y));
    EXPECT_NE(Readout(), "");
  }

  MoveTo(250, 20);  // above the horizon
  EXPECT_EQ(Readout(), "");
  MoveTo(250, 250);
  ASSERT_NE(Readout(), "");
  QTest::mouseMove(window_, At(form_->RichEdit1, {50, 50}));  // off the view
  EXPECT_EQ(Readout(), "");
}

TEST_F(ReadoutTest, FollowsEveryCameraChangeAndChangesNothingElse) {
  form_->OpenFile(WriteFile("20_18_conv.dat", FlatRegion()));
  MoveTo(250, 300);
  form_->txtCoords->SetText("0123456789");
  const QString atHome = Readout();
  ASSERT_EQ(atHome, OnPlane(DrawnFrame(), 250, 300));

  // The text follows the camera at once, as the next frame draws it, not a frame late.
  Wheel(-120);
  EXPECT_EQ(Readout(), OnPlane(ComputeFrameTransforms(*form_->camView, 500, 500), 250, 300));
  EXPECT_NE(Readout(), atHome);
  EXPECT_EQ(Readout(), OnPlane(DrawnFrame(), 250, 300));

  // Each step leaves the HUD text, FLastX and FLastY and the cameras as the stated handlers
  // leave them; the text follows the picture.
  const auto expectUntouched = [this](const char* step, const std::string& hud) {
    SCOPED_TRACE(step);
    EXPECT_EQ(form_->txtCoords->Text(), hud);
    EXPECT_EQ(form_->nav.FLastX, 250);
    EXPECT_EQ(form_->nav.FLastY, 300);
  };
  const glm::vec3 orbit = form_->camView->Position();
  const glm::vec3 walker = form_->ptPerson->Position();
  QString before = Readout();
  Key(Qt::Key_F2);
  EXPECT_EQ(Readout(), OnPlane(DrawnFrame(), 250, 300));
  EXPECT_NE(Readout(), before);
  expectUntouched("F2", "0123456789");
  EXPECT_EQ(form_->camView->Position(), orbit);
  EXPECT_EQ(form_->ptPerson->Position(), walker);

  before = Readout();
  Wheel(240);  // the orbit camera, which the view does not show
  EXPECT_EQ(Readout(), before);
  expectUntouched("wheel in walk mode", "0123456789");

  Key(Qt::Key_Up);  // the walker, and what is under the pointer, move on
  EXPECT_EQ(form_->ptPerson->Position(), walker + glm::vec3(0, 100, 0));
  EXPECT_EQ(Readout(), OnPlane(DrawnFrame(), 250, 300));
  EXPECT_NE(Readout(), before);
  expectUntouched("Up in walk mode", "x=16384\r\ny=16284\r\nz=2000");

  before = Readout();
  Key(Qt::Key_F2);  // back to the orbit camera, zoomed out while away
  EXPECT_EQ(Readout(), OnPlane(DrawnFrame(), 250, 300));
  EXPECT_NE(Readout(), before);
  EXPECT_NE(Readout(), atHome);
  expectUntouched("F2 back", "x=16384\r\ny=16284\r\nz=2000");
}

// Ctrl+C copies the last block the readout named, also once the pointer has left the view: its
// corner in whole world units, a tab, the readout on one line. It changes no HUD text and draws
// no frame; the label behaves as before.
TEST_F(ReadoutTest, CtrlCCopiesTheLastBlockNamed) {
  form_->OpenFile(WriteFile("20_18_conv.dat", FlatRegion()));
  QGuiApplication::clipboard()->setText("before");
  Key(Qt::Key_C, Qt::ControlModifier);  // nothing named yet
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

  MoveTo(250, 250);
  ASSERT_EQ(Readout(),
            "block 128, 129 \u00B7 x=16384 y=16512\nflat \u00B7 height 0 \u00B7 water -1");
  QTest::mouseMove(window_, At(form_->RichEdit1, {50, 50}));  // off the view
  ASSERT_EQ(Readout(), "");
  form_->txtCoords->SetText("0123456789");
  QTest::qWait(50);  // the frames asked for so far are drawn
  const int frames = view().Frames();
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "16384 16512\tblock 128, 129 \u00B7 x=16384 y=16512 flat \u00B7 height 0 \u00B7 "
            "water -1");
  QTest::qWait(30);
  EXPECT_EQ(view().Frames(), frames);
  EXPECT_EQ(form_->txtCoords->Text(), "0123456789");
  EXPECT_EQ(Readout(), "");
}
