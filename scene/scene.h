#pragma once
// The viewer's one scene: the object kinds it holds and the objects of the stored layout.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec4.hpp>

#include "scene/scene_object.h"

class Camera : public SceneObject {
 public:
  using SceneObject::SceneObject;
  float FocalLength = 50;
  float DepthOfView = 100000;
  SceneObject* Target = nullptr;  // looked at when set; Direction then takes no part
};

// How high the scene's light stands above the origin, the region's centre.
inline constexpr float kLightHeight = 100000;

// A positional light; the renderer sets it up in light slot 0.
class LightSource : public SceneObject {
 public:
  using SceneObject::SceneObject;
  glm::vec4 Ambient{0, 0, 0, 1};
  glm::vec4 Diffuse{1, 1, 1, 1};
  glm::vec4 Specular{0, 0, 0, 1};
  float ConstAttenuation = 1;
  float LinearAttenuation = 0;
  float QuadraticAttenuation = 0;
  float SpotCutOff = 180;
};

// Screen-fixed text; Position x, y are pixels from the view's top-left corner.
class HudText : public SceneObject {
 public:
  using SceneObject::SceneObject;
  const std::string& Text() const { return text_; }
  void SetText(std::string text);  // requests a frame even when the text is unchanged
  glm::vec4 Colour{1, 1, 1, 1};

 private:
  std::string text_;
};

class Sphere : public SceneObject {
 public:
  using SceneObject::SceneObject;
  float Radius = 20;
  int Slices = 16;
  int Stacks = 16;
};

// Independent quads: every four vertices form one. A mesh writes its vertices on request, any
// run of quads at a time, so the renderer uploads it slice by slice and no whole array of them
// need exist. It keeps the means to do so only until the renderer has recorded it; a mesh's
// content never changes after it is in the scene.
class Mesh : public SceneObject {
 public:
  // Writes quads [first, first + out.size() / 4) to `out`.
  using QuadSource = std::function<void(int first, std::span<TMeshVertex> out)>;
  Mesh(std::string name, int quads, QuadSource source);
  // The quads of `vertices` (a trailing partial quad is left out).
  Mesh(std::string name, std::vector<TMeshVertex> vertices);

  int Quads() const { return quads_; }
  // Only before DropSource.
  void WriteQuads(int first, std::span<TMeshVertex> out) const { source_(first, out); }
  // Frees what the source holds; the renderer calls it once it has recorded the quads.
  void DropSource() { source_ = nullptr; }
  // Unique over the process's life, unlike the address: keys the renderer's recordings.
  std::uint64_t Serial() const { return serial_; }

 private:
  int quads_;
  QuadSource source_;
  std::uint64_t serial_;
};

// The objects of the stored layout, with their stored values. objectRoot's children, in
// drawing order: Light, ptPerson (with camPerson), Container, txtCoords, GLSphere1.
// cameraRoot holds camView, which targets Container.
struct Scene {
  std::unique_ptr<SceneObject> objectRoot;
  std::unique_ptr<SceneObject> cameraRoot;
  LightSource* Light = nullptr;
  DummyCube* ptPerson = nullptr;
  Camera* camPerson = nullptr;
  DummyCube* Container = nullptr;
  HudText* txtCoords = nullptr;
  Sphere* GLSphere1 = nullptr;
  Camera* camView = nullptr;

  // Both roots forward their changes here.
  void SetRedrawRequest(const std::function<void()>& request);
};

std::unique_ptr<Scene> MakeScene();
