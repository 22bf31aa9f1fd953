#pragma once
// What the 3D view's mouse and wheel events and the window's keys do to the two cameras, as
// plain functions: the window only translates its events into these calls. Pixel positions are
// the view's client pixels, x to the right and y downward from the top-left corner.

#include <cstdint>

#include "geodata/geodata_state.h"
#include "navigation/orbit_camera.h"
#include "scene/projection.h"
#include "scene/scene.h"

// The keys and buttons held during a mouse event, one bit each.
using TShiftState = std::uint8_t;
inline constexpr TShiftState ssShift = 1 << 0;
inline constexpr TShiftState ssAlt = 1 << 1;
inline constexpr TShiftState ssCtrl = 1 << 2;
inline constexpr TShiftState ssLeft = 1 << 3;
inline constexpr TShiftState ssRight = 1 << 4;
inline constexpr TShiftState ssMiddle = 1 << 5;
inline constexpr TShiftState ssDouble = 1 << 6;

// The pointer position of the last button press or move over the view.
struct NavigationState {
  int FLastX = 0;
  int FLastY = 0;
};

// Any button press: records the position, nothing else.
void GLSceneViewer1MouseDown(NavigationState& nav, int X, int Y);
// Turns the camera the view shows (or probes), then records the position.
void GLSceneViewer1MouseMove(NavigationState& nav, Scene& scene, const Camera* shownCamera,
                             const FrameTransforms& lastFrame, TShiftState Shift, int X, int Y);
// Left double click: the orbit camera goes home, whichever camera is shown.
void GLSceneViewer1DblClick(Scene& scene);
// Zooms the orbit camera (ZoomOrbitCamera within the region's bounds), whichever camera is
// shown.
void FormMouseWheel(Scene& scene, int WheelDelta);

// An orbit camera dragged from the last recorded position to (X, Y): with the left button held
// (whatever else is) it pitches 1 degree per 2 px and turns 1 radian per 80 px; otherwise with
// the right button it turns 1 radian per 40 px. False, and nothing moved, when neither is held.
bool DragOrbitCamera(Camera& camera, const NavigationState& nav, TShiftState Shift, int X, int Y);
// Multiplies an orbit camera's distance by 1.1 per whole 100 units of wheel delta (120 per
// notch), held within bounds; positive moves it away.
void ZoomOrbitCamera(Camera& camera, int WheelDelta, const OrbitBounds& bounds);

// Orbit camera: DragOrbitCamera; a move with nothing held probes.
void RotateViewCamera(const NavigationState& nav, Scene& scene, const FrameTransforms& lastFrame,
                      TShiftState Shift, int X, int Y);
// Walker: left drag yaws, then tilts, 1 degree per 10 px; the scene follows the pointer.
void RotatePersonCamera(const NavigationState& nav, Scene& scene, TShiftState Shift, int X, int Y);

// F2: the camera the view shows next.
Camera* acCamSwapExecute(const Scene& scene, const Camera* shownCamera);

// Windows virtual-key codes of the keys that move the walker.
inline constexpr int kKeyPageUp = 33;
inline constexpr int kKeyPageDown = 34;
inline constexpr int kKeyEnd = 35;
inline constexpr int kKeyHome = 36;
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;

// The live state of the physical modifier keys (either key of a pair) when a key is handled.
struct HeldModifiers {
  bool shift = false;
  bool ctrl = false;
};

// While camPerson is shown: moves the walker by the key (step 100; 10 with Shift; 1 with Ctrl
// alone), then shows its world x, world y and height in txtCoords, whatever the key.
void FormKeyDown(Scene& scene, const Camera* shownCamera, const GeodataState& geodata, int Key,
                 HeldModifiers held, char decimalSeparator);
// txtCoords := the walker's world x, world y and height (scene z), as after a key in walk mode.
void ShowWalkerPosition(Scene& scene, const GeodataState& geodata, char decimalSeparator);
// txtCoords := "x=X", "y=Y", "z=Z" on three lines (CR LF), redrawn even when unchanged.
void ShowPersonPosition(HudText& txtCoords, float X, float Y, float Z, char decimalSeparator);
