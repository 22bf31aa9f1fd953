#pragma once
// The world view: a QOpenGLWidget drawing the squares of a world with depth testing, lit by a
// light straight down with the region view's ambient and diffuse, each square's border as thin
// lines and its label where readable. The orbit camera turns about a pivot (the world frame's
// origin at home), which it looks at. It draws only when asked; each square's meshes are
// uploaded once (at once when the view has a context, else at the next frame) and its arrays
// dropped.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "scene/gl_view.h"

#include "scene/projection.h"
#include "scene/scene.h"
#include "scene/world_square.h"

class WorldView : public GlView {
  Q_OBJECT

 public:
  static constexpr int kSize = 500;  // logical pixels, as the region view

  explicit WorldView(QWidget* parent = nullptr);
  ~WorldView() override;

  // The orbit camera; its position is relative to the pivot, which it looks at.
  Camera& OrbitCamera() { return *camera_; }
  DummyCube& Pivot() { return *pivot_; }

  // Every square's vertices stand on an n x n lattice (vertex (a, b) at a * n + b), `step` units
  // apart; a square draws the first WorldSquare::triangles of LatticeTriangles(n, 1), and a far
  // one that holds them all draws a coarser lattice (world_lod.h).
  void SetLattice(int n, float step);
  // Shows `square` under `key`, in place of what the key showed before.
  void ShowSquare(int key, WorldSquare square);
  // Moves the square shown under `key` (the world's frame changed).
  void MoveSquare(int key, const glm::dvec3& offset);
  void RemoveSquare(int key);
  void Clear();
  int Squares() const { return static_cast<int>(squares_.size()); }

  // The transforms of the frame the camera gives now (the next frame's), and of the last frame.
  FrameTransforms NextFrame() const;
  const FrameTransforms& LastFrame() const { return frame_; }

  int Frames() const { return frames_; }

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  struct Buffer {
    unsigned name = 0;
    int vertices = 0;
  };
  // Drawing every `stride`-th lattice line.
  struct Level {
    int stride = 1;
    std::size_t firstIndex = 0;  // its triangles in indices_
    int triangles = 0;
  };
  // The water's triangles at one level that can show, in the square's waterIndices: the rest
  // lie under the ground.
  struct WaterRange {
    std::size_t first = 0;
    int triangles = 0;
  };
  struct Shown {
    WorldSquare square;  // its meshes emptied once uploaded
    Buffer ground, water;
    std::vector<WaterRange> levels;  // as levels_; only the finest for a square held in part
    unsigned waterIndices = 0;
    bool uploaded = false;
  };
  void Upload(Shown& shown);
  Buffer UploadVertices(std::vector<TMeshVertex> vertices);
  void UploadIndices();
  std::size_t LevelFor(const WorldSquare& square) const;
  void DrawTriangles(const Buffer& buffer, std::size_t firstIndex, int triangles) const;
  void DrawMarks() const;
  void DrawLabels();
  void Release(Shown& shown);
  void ReleaseGl() override;

  std::unique_ptr<SceneObject> cameraRoot_;
  DummyCube* pivot_ = nullptr;
  Camera* camera_ = nullptr;
  std::map<int, Shown> squares_;
  int latticeSide_ = 0;
  float latticeStep_ = 0;
  std::vector<Level> levels_;           // finest first
  std::vector<std::uint16_t> indices_;  // every level's, one after another
  unsigned indexBuffer_ = 0;            // indices_ uploaded
  FrameTransforms frame_;
  int frames_ = 0;
};
