// Frames drawn by the real view, checked at chosen pixels against colours computed from the
// lighting rule c * (0.2 + max(N.L, 0)), clamped, and from the drawing order.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <glm/ext/matrix_projection.hpp>
#include <glm/geometric.hpp>

#include "app/viewer_model.h"
#include "geodata/mesh_builder.h"
#include "scene/scene_viewer.h"

namespace {

constexpr int kTolerance = 3;  // units of 255
const glm::vec3 kLight{0, 0, 100000};
const QColor kSilver(192, 192, 192);

QColor ToColour(const glm::vec3& c) {
  const auto channel = [](float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  return QColor(channel(c.r), channel(c.g), channel(c.b));
}

// A vertex of colour c with normal (0, 0, 1) at `point`, lit by the scene's light.
QColor LitFlat(const TColour& c, const glm::vec3& point) {
  const float nl = std::max(glm::normalize(kLight - point).z, 0.0f);
  return ToColour(glm::min(glm::vec3(c.r, c.g, c.b) * (0.2f + nl), glm::vec3(1)));
}

std::string Text(const QColor& c) {
  return QString("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

// A region of flat blocks laid out as the reader lays them out, corner at world (0, 0).
std::unique_ptr<GeodataState> Region(const std::function<TBlockRecord(int i, int j)>& block) {
  auto state = std::make_unique<GeodataState>();
  state->CenterX = state->CenterY = 16384;
  for (int i = 0; i < kBlocksPerSide; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j) {
      TBlockRecord record = block(i, j);
      record.X = static_cast<float>(kBlockSize * i);
      record.Y = static_cast<float>(kBlockSize * j);
      state->BlockGrid[static_cast<std::size_t>(i * kBlocksPerSide + j)] = record;
    }
  }
  return state;
}

// The start-up square at scene y: its edges' lit colours (every corner is lit alike),
// interpolated from the green edge at y = -16384 to the blue one at y = 16384.
QColor SquareAt(float y) {
  const QColor green = LitFlat(kLandGreen, {16384, -16384, 0});
  const QColor blue = LitFlat(kBlue, {16384, 16384, 0});
  const float t = (y + 16384) / 32768;
  const auto mix = [t](int a, int b) {
    return static_cast<int>(std::lround(static_cast<float>(a) + t * static_cast<float>(b - a)));
  };
  return QColor(mix(green.red(), blue.red()), mix(green.green(), blue.green()),
                mix(green.blue(), blue.blue()));
}

class Picture : public testing::Test {
 protected:
  Picture() : scene(MakeScene()) { StartScene(*scene); }

  void TearDown() override {
    if (HasFailure() && !frame.isNull()) {
      // A parameterised test's name holds a slash.
      const QString name = testing::UnitTest::GetInstance()->current_test_info()->name();
      frame.save(QString(name).replace('/', '_') + ".png");
    }
  }

  SceneViewer& View() {
    if (!view) view = std::make_unique<SceneViewer>(*scene);
    return *view;
  }

  const QImage& Render() {
    frame = View().grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(View().ErrorText().isEmpty()) << View().ErrorText().toStdString();
    return frame;
  }

  // The pixel (column, row from the top) where the last frame drew a scene point.
  QPoint PixelOf(const glm::vec3& point) const {
    const FrameTransforms& f = view->LastFrame();
    const glm::dvec3 w =
        glm::project(glm::dvec3(point), f.modelView, f.projection, glm::dvec4(f.viewport));
    return {static_cast<int>(std::floor(w.x)),
            SceneViewer::kSize - 1 - static_cast<int>(std::floor(w.y))};
  }

  void ExpectPixel(const QPoint& p, const QColor& expected, int tolerance = kTolerance) const {
    const QColor got = frame.pixelColor(p);
    EXPECT_LE(std::abs(got.red() - expected.red()), tolerance)
        << Text(got) << " vs " << Text(expected) << " at " << p.x() << "," << p.y();
    EXPECT_LE(std::abs(got.green() - expected.green()), tolerance)
        << Text(got) << " vs " << Text(expected) << " at " << p.x() << "," << p.y();
    EXPECT_LE(std::abs(got.blue() - expected.blue()), tolerance)
        << Text(got) << " vs " << Text(expected) << " at " << p.x() << "," << p.y();
  }

  std::unique_ptr<Scene> scene;
  std::unique_ptr<SceneViewer> view;
  QImage frame;
};

TEST_F(Picture, StartUpSquareShadesFromGreenToBlueOnSilver) {
  Render();
  ExpectPixel({250, 60}, kSilver);   // above the square's far edge
  ExpectPixel({250, 490}, kSilver);  // below its near edge

  for (const float y : {-16384.0f + 200, -8000.0f, 0.0f, 8000.0f, 16384.0f - 200}) {
    ExpectPixel(PixelOf({0, y, 0}), SquareAt(y));
  }
}

// Any other size keeps the field of view up the view and widens or narrows it across, so the
// picture is the 500 x 500 one scaled by H / 500 about the view's centre; the HUD text keeps its
// place and size in pixels.
TEST_F(Picture, OtherSizesScaleTheSquareViewAboutTheCentreAndKeepTheHud) {
  Render();
  const QImage squareView = frame.copy();
  const FrameTransforms squareFrame = view->LastFrame();
  const struct {
    int width, height;
    bool sidesInView;  // the square's sides are drawn inside the view
  } sizes[] = {{1000, 500, true}, {300, 600, false}, {640, 400, false}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    // A fresh view made at its size, as a screenshot makes it.
    view.reset();
    scene = MakeScene();
    StartScene(*scene);
    View().setFixedSize(size.width, size.height);
    Render();
    ASSERT_EQ(frame.size(), QSize(size.width, size.height));

    // Where a scene point is drawn: its place in the square view, scaled about the centre.
    const double scale = size.height / 500.0;
    const auto pixelOf = [&](float x, float y) {
      const glm::dvec3 w = glm::project(glm::dvec3(x, y, 0), squareFrame.modelView,
                                        squareFrame.projection, glm::dvec4(squareFrame.viewport));
      const double column = size.width / 2.0 + (w.x - 250) * scale;
      const double up = size.height / 2.0 + (w.y - 250) * scale;
      const QPoint p(static_cast<int>(std::floor(column)),
                     size.height - 1 - static_cast<int>(std::floor(up)));
      EXPECT_TRUE(frame.rect().contains(p)) << p.x() << "," << p.y();
      return p;
    };
    for (const float y : {-16384.0f + 200, -8000.0f, 0.0f, 8000.0f, 16384.0f - 1500})
      ExpectPixel(pixelOf(0, y), SquareAt(y));
    // Just inside and just outside the near and far edges, and the sides where they show.
    ExpectPixel(pixelOf(0, -16384 - 600), kSilver);
    ExpectPixel(pixelOf(0, 16384 + 1500), kSilver);
    if (size.sidesInView) {
      const float y = -16384 + 2000;
      for (const float x : {-16384.0f + 600, 16384.0f - 600})
        ExpectPixel(pixelOf(x, y), SquareAt(y));
      for (const float x : {-16384.0f - 600, 16384.0f + 600})
        ExpectPixel(pixelOf(x, y), kSilver);
    }
    EXPECT_TRUE(frame.copy(0, 0, 120, 40) == squareView.copy(0, 0, 120, 40));
  }
}

TEST_F(Picture, FlatSubmergedRegionIsWaterColouredAlphaOrNot) {
  const auto state = Region([](int, int) { return TBlockRecord{0, 0, 0, 0, 0}; });
  BuildTerrain(*scene, *state, true, true);
  Render();
  for (const glm::vec3 point :
       {glm::vec3(0, 0, 0), glm::vec3(-8000, 8000, 0), glm::vec3(8000, -8000, 0)}) {
    ExpectPixel(PixelOf(point), LitFlat(kWaterColour, point));  // opaque: no silver mixed in
  }
}

TEST_F(Picture, BlockTypesGiveGreenBrownAndYellow) {
  // Three bands across x, all above their water: land, complex and multilayer blocks.
  const auto state = Region([](int i, int) {
    const std::uint16_t type = i < 85 ? 0x0000 : i < 170 ? 0x0040 : 0x0041;
    return TBlockRecord{0, 0, 100, 0, type};
  });
  BuildTerrain(*scene, *state, true, true);
  Render();
  const struct {
    float x;
    TColour colour;
  } bands[] = {{-11008, kLandGreen}, {0, kBrown}, {11008, kYellow}};
  for (const auto& band : bands) {
    const glm::vec3 point(band.x, 0, 100);
    ExpectPixel(PixelOf(point), LitFlat(band.colour, point));
  }
}

class WaterAboveGround : public Picture {
 protected:
  // Brown ground at height 0 under water standing at 500.
  WaterAboveGround() : state(Region([](int, int) { return TBlockRecord{0, 0, 0, 500, 0x0040}; })) {}
  std::unique_ptr<GeodataState> state;
};

TEST_F(WaterAboveGround, GroundDrawnSecondCoversTheNearerWater) {
  BuildTerrain(*scene, *state, true, true);
  Render();
  ExpectPixel(PixelOf({0, 0, 0}), LitFlat(kBrown, {0, 0, 0}));
  ExpectPixel(PixelOf({0, 0, 500}), LitFlat(kBrown, {0, 0, 0}), 6);
}

TEST_F(WaterAboveGround, WaterShowsAloneWithTheGroundHidden) {
  BuildTerrain(*scene, *state, true, false);
  Render();
  ExpectPixel(PixelOf({0, 0, 500}), LitFlat(kWaterColour, {0, 0, 500}));
}

TEST_F(Picture, FartherGroundAppendedLaterCoversANearerRidge) {
  constexpr std::uint16_t kFlat = 0x0000, kComplex = 0x0040;
  // Green land 100 high with a brown ridge 2100 high along the row j = 100 (scene y 3584), seen
  // from low down on the +y side: within each column the quads beyond the ridge come later.
  const auto state = Region([](int, int j) {
    const bool ridge = j == 100;
    return TBlockRecord{0, 0, ridge ? 2100.0f : 100.0f, 0, ridge ? kComplex : kFlat};
  });
  BuildTerrain(*scene, *state, true, true);
  scene->GLSphere1->SetVisible(false);
  const glm::vec3 camera(0, 20000, 600);
  scene->camView->SetPosition(camera);
  Render();
  // The ray through the ridge's near face at height 350 meets the land far behind it.
  const glm::vec3 onRidge(32, 3696, 350);
  const glm::vec3 behind = camera + 2.0f * (onRidge - camera);
  ASSERT_EQ(behind.z, 100);
  ExpectPixel(PixelOf(onRidge), LitFlat(kLandGreen, behind));
}

TEST_F(Picture, HalfAlphaIsDrawnExactlyAsFullAlpha) {
  // The frame as grabbed, alpha included: a translucent pixel would let the window show through.
  const auto squareOfAlpha = [&](float alpha) {
    std::vector<TMeshVertex> square = MakePlaceholderSquare();
    for (TMeshVertex& v : square)
      v.a = alpha;
    scene->Container->DeleteChildren();
    scene->Container->AddChild(std::make_unique<Mesh>("square", std::move(square)));
    frame = View().grabFramebuffer();
    return frame;
  };
  const QImage opaque = squareOfAlpha(1);
  const QImage half = squareOfAlpha(0.5f);
  EXPECT_EQ(half.pixelColor(250, 300).alpha(), 255);
  EXPECT_TRUE(opaque == half);
}

TEST_F(Picture, SphereIsPaintedOverTheHudText) {
  scene->Container->DeleteChildren();
  scene->txtCoords->SetText("||||||||||");
  Render();
  // Put the sphere 300 units in front of the camera, on the ray through the text's middle.
  const QPoint textMiddle(30, 15);
  const glm::dvec3 ray = ScreenRay(
      view->LastFrame(), {textMiddle.x() + 0.5, SceneViewer::kSize - textMiddle.y() - 0.5, 0});
  const glm::vec3 centre =
      glm::vec3(view->LastFrame().cameraPosition + 300.0 * glm::normalize(ray));

  std::vector<QPoint> white;  // text pixels, nearly white
  for (int y = 8; y < 30; ++y) {
    for (int x = 6; x < 54; ++x) {
      if (frame.pixelColor(x, y).red() >= 240) white.emplace_back(x, y);
    }
  }
  ASSERT_GT(white.size(), 10u) << "no white text pixels to cover";

  scene->GLSphere1->SetPosition(centre);
  Render();
  // Grey 0.04 + 0.8 * N.L on the side facing the camera; a 16 x 16 sphere is only close to round.
  const glm::vec3 normal = glm::normalize(glm::vec3(view->LastFrame().cameraPosition) - centre);
  const float nl = std::max(glm::dot(normal, glm::normalize(kLight - centre)), 0.0f);
  const QColor grey = ToColour(glm::vec3(0.04f + 0.8f * nl));
  ExpectPixel(textMiddle, grey, 10);
  for (const QPoint& p : white) {
    if (std::hypot(p.x() - textMiddle.x(), p.y() - textMiddle.y()) > 8) continue;
    const QColor got = frame.pixelColor(p);
    EXPECT_EQ(got.red(), got.blue()) << p.x() << "," << p.y();
    EXPECT_LT(got.red(), 200) << p.x() << "," << p.y();
  }
}

struct SphereView {
  const char* name;
  float polar;  // the camera's angle from straight above the sphere, radians
  friend void PrintTo(const SphereView& view, std::ostream* out) { *out << view.name; }
};

class SpherePicture : public Picture, public testing::WithParamInterface<SphereView> {};

// Wherever the camera is, the sphere shows its side facing the camera: grey 0.04 + 0.8 * N.L,
// checked where it faces the camera and 35 degrees off that on four sides.
TEST_P(SpherePicture, ShowsTheSideFacingTheCamera) {
  scene->Container->DeleteChildren();
  const float polar = GetParam().polar;
  const glm::vec3 eye(0, -100 * std::sin(polar), 100 * std::cos(polar));
  scene->camView->SetPosition(eye);
  Render();

  const glm::vec3 facing = glm::normalize(eye);
  const glm::vec3 across(1, 0, 0);
  const glm::vec3 upward = glm::cross(facing, across);
  const float c = std::cos(0.61f), s = std::sin(0.61f);
  for (const glm::vec3& normal : {facing, c * facing + s * across, c * facing - s * across,
                                  c * facing + s * upward, c * facing - s * upward}) {
    const glm::vec3 point = scene->GLSphere1->Radius * normal;
    const float nl = std::max(glm::dot(normal, glm::normalize(kLight - point)), 0.0f);
    // Colours are lit at the corners of facets 11.25 and 22.5 degrees wide and interpolated.
    ExpectPixel(PixelOf(point), ToColour(glm::vec3(0.04f + 0.8f * nl)), 6);
  }
}

// The orbit camera's polar angle runs from 0.025 to pi - 0.025.
INSTANTIATE_TEST_SUITE_P(
    Cameras, SpherePicture,
    testing::Values(SphereView{"StraightAbove", 0.025f}, SphereView{"ObliquelyAbove", 1.0f},
                    SphereView{"ObliquelyBelow", 2.1f}, SphereView{"StraightBelow", 3.1166f}),
    [](const testing::TestParamInfo<SphereView>& row) { return std::string(row.param.name); });

class HudPicture : public Picture {
 protected:
  // The text alone on silver.
  HudPicture() {
    scene->Container->DeleteChildren();
    scene->GLSphere1->SetVisible(false);
  }
  QImage TextImage(const std::string& text) {
    scene->txtCoords->SetText(text);
    return Render().copy();
  }
  const HudFont font = MakeHudFont();
  int Width(char c) const { return font.metrics.widths[static_cast<std::size_t>(c - kFirstGlyph)]; }
};

TEST_F(HudPicture, GlyphsArePaintedWhiteFromTheAnchor) {
  const QImage image = TextImage("|");
  int brightest = 0;
  int left = SceneViewer::kSize, top = SceneViewer::kSize;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c == kSilver) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      brightest = std::max(brightest, c.red());
      EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
    }
  }
  EXPECT_GE(brightest, 250);  // full coverage, minus the font's own smoothing at the edges
  EXPECT_GE(left, 6);         // nothing left of or above the anchor
  EXPECT_GE(top, 8);
  EXPECT_LT(top, 8 + font.metrics.cellHeight);
}

// `image` shows what `reference` shows, moved by (dx, dy), in the area of the text.
bool ShowsShifted(const QImage& image, const QImage& reference, int dx, int dy) {
  for (int y = 0; y + dy < 80; ++y) {
    for (int x = 0; x + dx < 120; ++x) {
      if (reference.pixelColor(x, y) != kSilver &&
          image.pixelColor(x + dx, y + dy) != reference.pixelColor(x, y)) {
        return false;
      }
    }
  }
  return true;
}

TEST_F(HudPicture, PenAdvanceAndLineStep) {
  const QImage one = TextImage("0");
  const int advance = Width('0') + 1;
  const int lineStep = font.metrics.cellHeight + 1;
  EXPECT_TRUE(ShowsShifted(TextImage("00"), one, advance, 0));
  EXPECT_TRUE(ShowsShifted(TextImage("0 0"), one, advance + Width(' ') + 1, 0));
  EXPECT_TRUE(ShowsShifted(TextImage("0\r\n0"), one, 0, lineStep));
  EXPECT_TRUE(ShowsShifted(TextImage("0\r\n\r\n0"), one, 0, 2 * lineStep));
}

TEST_F(HudPicture, LineFeedTildeAndNonAsciiPaintNothingAndTakeNoRoom) {
  const QImage reference = TextImage("00");
  for (const std::string text : {"0\n0", "0~0",
                                 "0\xd0\x96\xd0\xb4"
                                 "0",
                                 "\n00~"}) {
    EXPECT_TRUE(TextImage(text) == reference) << text;
  }
  EXPECT_TRUE(TextImage("~\n\xd0\x96") == TextImage(""));
}

TEST_F(Picture, MeshesAreRecordedOnceAndFramesOnlyOnDemand) {
  View().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  QTRY_VERIFY(view->Frames() > 0);
  EXPECT_EQ(view->Recordings(), 1);  // the placeholder square

  const auto state = Region([](int, int) { return TBlockRecord{0, 0, 100, 0, 0}; });
  BuildTerrain(*scene, *state, true, true);
  EXPECT_EQ(view->Recordings(), 3);
  for (int k = 0; k < 3; ++k) {
    scene->Container->Child(1).SetVisible(false);
    Render();
    scene->Container->Child(1).SetVisible(true);
    Render();
  }
  EXPECT_EQ(view->Recordings(), 3);

  // A change asks for one frame; with no change no frame comes.
  QTest::qWait(100);
  const int frames = view->Frames();
  scene->GLSphere1->SetPosition({1, 2, 3});
  QTRY_VERIFY(view->Frames() > frames);
  const int settled = view->Frames();
  QTest::qWait(300);
  EXPECT_EQ(view->Frames(), settled);
}

TEST_F(Picture, FrameTransformsFollowTheViewsCamera) {
  Render();
  EXPECT_EQ(view->Camera(), scene->camView);
  EXPECT_EQ(view->LastFrame().viewport, glm::ivec4(0, 0, 500, 500));
  EXPECT_EQ(view->LastFrame().cameraPosition, glm::dvec3(scene->camView->Position()));

  view->SetCamera(scene->camPerson);
  Render();
  EXPECT_EQ(view->LastFrame().cameraPosition, glm::dvec3(0, 0, 2000));
  // The walker looks 20 degrees below the horizon towards +y: the middle of the picture shows
  // the square 2000 / tan 20 degrees ahead.
  ExpectPixel({250, 250}, SquareAt(5494.95f));
}

}  // namespace
