// The view's mouse, the window's wheel and the frames they cause, driven through the window as
// the window system drives it.

#include <QApplication>
#include <QLabel>
#include <QWheelEvent>

#include <glm/geometric.hpp>

#include "app/help_pane.h"
#include "navigation/orbit_camera.h"
#include "tests/app/window_fixture.h"

namespace {

const glm::vec3 kHome(0, -25980.76f, 15000);

bool Near(const glm::vec3& a, const glm::vec3& b, float tolerance = 0.05f) {
  return glm::length(a - b) <= tolerance;
}

}  // namespace

class ViewInputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The probe needs a drawn frame; everything after it starts from a quiet view.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form_->GLSceneViewer1->Frames() > 0; }));
    QTest::qWait(50);
  }

  void Press(Qt::MouseButton button, int x, int y) {
    QTest::mousePress(window_, button, Qt::NoModifier, InView(x, y));
  }
  void Release(Qt::MouseButton button, int x, int y) {
    QTest::mouseRelease(window_, button, Qt::NoModifier, InView(x, y));
  }
  void MoveTo(int x, int y) { QTest::mouseMove(window_, InView(x, y)); }
  void Wheel(QPoint at, int delta) { Wheel(at, {0, delta}, Qt::NoModifier); }
  void Wheel(QPoint at, QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent wheel(at, form_->mapToGlobal(at), {}, angleDelta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window_, &wheel);
  }
};

TEST_F(ViewInputTest, MovesTurnTheCameraTheViewShows) {
  Press(Qt::LeftButton, 250, 250);
  MoveTo(260, 250);
  Release(Qt::LeftButton, 260, 250);
  const glm::vec3 turned = form_->camView->Position();
  EXPECT_FALSE(Near(turned, kHome));
  EXPECT_NEAR(turned.z, kHome.z, 0.05f);  // a level drag keeps the elevation

  Key(Qt::Key_F2);
  const glm::vec3 direction = form_->ptPerson->Direction();
  Press(Qt::RightButton, 250, 250);
  MoveTo(270, 250);
  Release(Qt::RightButton, 270, 250);
  EXPECT_EQ(form_->ptPerson->Direction(), direction);  // the walker turns with the left button

  Press(Qt::LeftButton, 250, 250);
  MoveTo(270, 250);
  Release(Qt::LeftButton, 270, 250);
  EXPECT_NE(form_->ptPerson->Direction(), direction);
  EXPECT_EQ(form_->camView->Position(), turned);
  EXPECT_EQ(form_->nav.FLastX, 270);
}

TEST_F(ViewInputTest, OnlyALeftDragActsOutsideTheView) {
  // The reference: one right-button step from 250 to 260 inside the view.
  Press(Qt::RightButton, 250, 250);
  MoveTo(260, 250);
  Release(Qt::RightButton, 260, 250);
  const glm::vec3 oneStep = form_->camView->Position();

  // Out over the help pane and back: nothing happens outside, then the same step.
  ResetViewCamera(*form_->camView);
  const glm::vec3 home = form_->camView->Position();
  Press(Qt::RightButton, 250, 250);
  MoveTo(600, 250);
  EXPECT_EQ(form_->camView->Position(), home);
  EXPECT_EQ(form_->nav.FLastX, 250);
  MoveTo(260, 250);
  Release(Qt::RightButton, 260, 250);
  EXPECT_EQ(form_->camView->Position(), oneStep);

  // The left button keeps the pointer captured.
  Press(Qt::LeftButton, 250, 250);
  MoveTo(600, 250);
  EXPECT_NE(form_->camView->Position(), oneStep);
  EXPECT_EQ(form_->nav.FLastX, 600);
  Release(Qt::LeftButton, 600, 250);
}

TEST_F(ViewInputTest, LeftDoubleClickSendsTheOrbitCameraHome) {
  Wheel(InView(250, 250), 240);
  const glm::vec3 zoomed = form_->camView->Position();
  ASSERT_FALSE(Near(zoomed, kHome));

  QTest::mouseDClick(window_, Qt::RightButton, Qt::NoModifier, InView(100, 120));
  EXPECT_EQ(form_->camView->Position(), zoomed);
  EXPECT_EQ(form_->nav.FLastX, 100);

  Key(Qt::Key_F2);  // the orbit camera goes home also while the walk camera is shown
  QTest::mouseDClick(window_, Qt::LeftButton, Qt::NoModifier, InView(200, 220));
  EXPECT_TRUE(Near(form_->camView->Position(), kHome));
  EXPECT_EQ(form_->GLSceneViewer1->Camera(), form_->camPerson);
  EXPECT_EQ(form_->nav.FLastX, 200);
  EXPECT_EQ(form_->nav.FLastY, 220);
}

TEST_F(ViewInputTest, WheelOverTheFocusedHelpPaneZoomsOnce) {
  form_->RichEdit1->setFocus();
  Wheel(At(form_->RichEdit1, {100, 100}), 120);
  EXPECT_NEAR(glm::length(form_->camView->Position()), 33000, 1);
  Wheel(At(form_->RichEdit1, {100, 100}), 99);
  EXPECT_NEAR(glm::length(form_->camView->Position()), 33000, 1);
  Wheel(At(form_->lblFileName, {2, 2}), -120);
  EXPECT_NEAR(glm::length(form_->camView->Position()), 30000, 1);
}

TEST_F(ViewInputTest, WheelZoomsWithAnyModifierButNotOnATiltWheel) {
  // With Alt held the window system reports the vertical wheel as horizontal.
  struct Case {
    const char* name;
    QPoint angleDelta;
    Qt::KeyboardModifiers modifiers;
    float distance;
  };
  const Case cases[] = {
      {"Shift and Ctrl", {0, 120}, Qt::ShiftModifier | Qt::ControlModifier, 33000},
      {"Alt", {120, 0}, Qt::AltModifier, 33000},
      {"Alt, away from the user", {-120, 0}, Qt::AltModifier, 27272.73f},
      {"tilt wheel", {120, 0}, Qt::NoModifier, 30000},
      {"tilt wheel with Alt", {0, 120}, Qt::AltModifier, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetViewCamera(*form_->camView);
    Wheel(InView(250, 250), c.angleDelta, c.modifiers);
    EXPECT_NEAR(glm::length(form_->camView->Position()), c.distance, 1);
  }
}

TEST_F(ViewInputTest, PointerProbeHitsOnlyNearTheViewCentre) {
  MoveTo(252, 249);
  EXPECT_EQ(form_->txtCoords->Text(), "0123456789");  // a hit leaves the text
  const glm::vec3 marker = form_->GLSphere1->Position();
  EXPECT_NE(marker, glm::vec3(0, 0, 0));
  EXPECT_LT(glm::length(marker), 0.001f);

  MoveTo(250, 100);
  EXPECT_EQ(form_->txtCoords->Text(), "");
  EXPECT_EQ(form_->GLSphere1->Position(), marker);
}

TEST_F(ViewInputTest, FramesFollowEventsNotChanges) {
  SceneViewer& view = *form_->GLSceneViewer1;
  Press(Qt::LeftButton, 250, 250);
  const int before = view.Frames();
  for (int x = 251; x <= 290; ++x) {
    const int frames = view.Frames();
    MoveTo(x, 250);
    QApplication::processEvents();
    EXPECT_LE(view.Frames() - frames, 1) << x;
  }
  Release(Qt::LeftButton, 290, 250);
  QTest::qWait(50);
  EXPECT_GT(view.Frames(), before);

  // Several changes inside one event: one frame.
  const int frames = view.Frames();
  form_->camView->SetPosition(kHome);
  form_->ptPerson->SetPosition({1, 2, 3});
  form_->txtCoords->SetText("a");
  form_->txtCoords->SetText("b");
  QTest::qWait(100);
  EXPECT_EQ(view.Frames() - frames, 1);
}
