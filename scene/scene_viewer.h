#pragma once
// The 3D view GLSceneViewer1: a 500 x 500 QOpenGLWidget (a screenshot may resize it) drawing a
// Scene with OpenGL's fixed-function pipeline. It draws only when asked (every change in the scene
// calls update()), records each mesh once into a vertex buffer (when it joins the scene, or at the
// first frame if there was no context then), and keeps what the last frame used for turning view
// points back into scene points.

#include <cstdint>
#include <unordered_map>

#include "scene/gl_view.h"

#include "scene/hud_font.h"
#include "scene/projection.h"
#include "scene/scene.h"

class SceneViewer : public GlView {
  Q_OBJECT

 public:
  static constexpr int kSize = 500;  // logical pixels, fixed in the window

  // Shows scene.camView at first; `scene` must outlive the view.
  explicit SceneViewer(Scene& scene, QWidget* parent = nullptr);
  ~SceneViewer() override;

  ::Camera* Camera() const { return camera_; }
  void SetCamera(::Camera* camera);

  // Projection, view transform, viewport (the whole view) and camera position of the last frame.
  const FrameTransforms& LastFrame() const { return frame_; }

  int Frames() const { return frames_; }          // frames drawn
  int Recordings() const { return recordings_; }  // mesh recordings made

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  void SetUpLight() const;
  void DrawObject(SceneObject& object);
  void DrawMesh(Mesh& mesh);
  struct MeshBuffer {
    unsigned buffer = 0;
    int quads = 0;
  };
  MeshBuffer RecordMesh(Mesh& mesh);
  void EnsureQuadIndices(int quads);
  void DrawHudText(const HudText& text) const;
  void DrawSphere(const Sphere& sphere) const;
  void SyncMeshes();
  void ReleaseGl() override;

  Scene& scene_;
  ::Camera* camera_;
  FrameTransforms frame_;
  HudFont font_;
  unsigned fontTexture_ = 0;
  std::unordered_map<std::uint64_t, MeshBuffer> meshBuffers_;  // by Mesh::Serial()
  unsigned quadIndices_ = 0;  // two triangles per quad of one batch, shared by every batch
  int indexedQuads_ = 0;
  int frames_ = 0;
  int recordings_ = 0;
};
