/*
 * Turns mouse, wheel and key events into movements of the orbit camera or the walker. Drags and
 * keys depend on which camera is shown; the wheel and the double click act on the orbit camera
 * regardless. A drag is measured from the position held in NavigationState, which a button press
 * and each mouse move store, so every move turns the camera by just the pixels since the previous
 * event.
 */
#include "navigation/view_input.h"

#include <cstdint>

#include "geodata/number_text.h"
#include "navigation/orbit_camera.h"
#include "navigation/pointer_probe.h"
#include "navigation/walker.h"

namespace {

constexpr float kPixelsPerPitchDegree = 2;
constexpr float kPixelsPerTurnRadianLeft = 80;
constexpr float kPixelsPerTurnRadianRight = 40;
constexpr float kPixelsPerWalkerDegree = 10;
constexpr double kZoomPerStep = 1.1;
constexpr int kWheelDeltaPerStep = 100;
constexpr double kHalfRegion = 16384;

// Pixels moved since the last recorded position, widened so that no pair of ints overflows.
float PixelsSince(int last, int now) {
  // Positive when the pointer went left or up: from 300 to 260 is 40, which a left drag makes 20
  // degrees of pitch or half a radian of turn.
  return static_cast<float>(std::int64_t{last} - std::int64_t{now});
}

// base ** n by repeated multiplication; a negative n gives the reciprocal.
double IntPower(double base, int n) {
  // With base 1.1, n = 2 gives 1.21, n = -2 about 0.826, and n = 0 leaves 1.
  double power = 1;
  for (int i = n < 0 ? -n : n; i > 0; --i)
    power *= base;
  return n < 0 ? 1 / power : power;
}

}  // namespace

void GLSceneViewer1MouseDown(NavigationState& nav, int X, int Y) {
  nav.FLastX = X;
  nav.FLastY = Y;
}

void GLSceneViewer1MouseMove(NavigationState& nav, Scene& scene, const Camera* shownCamera,
                             const FrameTransforms& lastFrame, TShiftState Shift, int X, int Y) {
  if (shownCamera == scene.camView) {
    RotateViewCamera(nav, scene, lastFrame, Shift, X, Y);
  } else {
    RotatePersonCamera(nav, scene, Shift, X, Y);
  }
  // Stored only after the rotation, which needs the old position; stored with no button held too,
  // so the next drag does not start with a jump.
  nav.FLastY = Y;
  nav.FLastX = X;
}

void GLSceneViewer1DblClick(Scene& scene) {
  ResetViewCamera(*scene.camView);
}

void FormMouseWheel(Scene& scene, int WheelDelta) {
  ZoomOrbitCamera(*scene.camView, WheelDelta, OrbitBounds{});
}

bool DragOrbitCamera(Camera& camera, const NavigationState& nav, TShiftState Shift, int X, int Y) {
  // The left button wins when both are down. The result says whether a drag button was held, not
  // whether the camera moved.
  if (Shift & ssLeft) {
    OrbitPitch(camera, PixelsSince(nav.FLastY, Y) / kPixelsPerPitchDegree);
    TurnAboutVertical(camera, PixelsSince(nav.FLastX, X) / kPixelsPerTurnRadianLeft);
  } else if (Shift & ssRight) {
    TurnAboutVertical(camera, PixelsSince(nav.FLastX, X) / kPixelsPerTurnRadianRight);
  } else {
    return false;
  }
  return true;
}

void ZoomOrbitCamera(Camera& camera, int WheelDelta, const OrbitBounds& bounds) {
  // Division drops the part below a whole step: 120 is one step and multiplies the distance by
  // 1.1, -250 is two steps back, and 99 is none, a ratio of 1.
  const int steps = WheelDelta / kWheelDeltaPerStep;
  ScaleTargetDistance(camera, static_cast<float>(IntPower(kZoomPerStep, steps)), bounds);
}

void RotateViewCamera(const NavigationState& nav, Scene& scene, const FrameTransforms& lastFrame,
                      TShiftState Shift, int X, int Y) {
  // The drag call comes first and moves the camera as a side effect. The probe then runs only with
  // no flag set at all, so a held modifier key recorded in Shift also stops it.
  if (!DragOrbitCamera(*scene.camView, nav, Shift, X, Y) && Shift == 0)
    ProbePointer(scene, lastFrame, X, Y);
}

void RotatePersonCamera(const NavigationState& nav, Scene& scene, TShiftState Shift, int X, int Y) {
  if (!(Shift & ssLeft)) return;
  Yaw(*scene.ptPerson, PixelsSince(nav.FLastX, X) / kPixelsPerWalkerDegree);
  Tilt(*scene.ptPerson, PixelsSince(nav.FLastY, Y) / kPixelsPerWalkerDegree);
}

Camera* acCamSwapExecute(const Scene& scene, const Camera* shownCamera) {
  // Only picks the other camera; making it the shown one is left to the caller. Anything but
  // camView leads back to camView.
  return shownCamera == scene.camView ? scene.camPerson : scene.camView;
}

void FormKeyDown(Scene& scene, const Camera* shownCamera, const GeodataState& geodata, int Key,
                 HeldModifiers held, char decimalSeparator) {
  if (shownCamera != scene.camPerson) return;
  // Shift is tested first, so with both keys held the step is 10.
  const float step = held.shift ? 10.0f : held.ctrl ? 1.0f : 100.0f;
  DummyCube& walker = *scene.ptPerson;
  switch (Key) {
    case kKeyPageUp:
      Rise(walker, step);
      break;
    case kKeyPageDown:
      Rise(walker, -step);
      break;
    case kKeyLeft:
      SideStep(walker, -step);
      break;
    case kKeyUp:
      Advance(walker, step);
      break;
    case kKeyRight:
      SideStep(walker, step);
      break;
    case kKeyDown:
      Advance(walker, -step);
      break;
    default:
      break;
  }
  // Reached for unhandled keys as well, so any key pressed in the walker's view refreshes the
  // text.
  ShowWalkerPosition(scene, geodata, decimalSeparator);
}

void ShowWalkerPosition(Scene& scene, const GeodataState& geodata, char decimalSeparator) {
  // World x and y of the walker: the sums are exact in double and rounded once.
  const glm::vec3& p = scene.ptPerson->Position();
  // The scene origin is the region's centre, 16384 from each edge, and scene y runs against world
  // y. A walker at x = -16384, y = 16384 therefore shows exactly OriginX and OriginY.
  ShowPersonPosition(*scene.txtCoords,
                     static_cast<float>(static_cast<double>(p.x) + geodata.OriginX + kHalfRegion),
                     static_cast<float>(static_cast<double>(geodata.OriginY) + kHalfRegion - p.y),
                     p.z, decimalSeparator);
}

void ShowPersonPosition(HudText& txtCoords, float X, float Y, float Z, char decimalSeparator) {
  txtCoords.SetText("x=" + GeneralNumberText(X, decimalSeparator) + "\r\n" +
                    "y=" + GeneralNumberText(Y, decimalSeparator) + "\r\n" +
                    "z=" + GeneralNumberText(Z, decimalSeparator));
}
