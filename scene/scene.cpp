/*
 * Builds the fixed set of scene objects and implements the text and mesh kinds among them.
 * MakeScene hands each object to a parent that owns it and keeps plain pointers in Scene for
 * direct access. No redraw request is set while it builds, so the setters' notifications go
 * nowhere until SetRedrawRequest is called.
 */
#include "scene/scene.h"

#include <algorithm>
#include <atomic>

void HudText::SetText(std::string text) {
  text_ = std::move(text);
  Changed();
}

Mesh::Mesh(std::string name, int quads, QuadSource source)
    : SceneObject(std::move(name)), quads_(quads), source_(std::move(source)) {
  // Shared by all meshes and atomic, so meshes made on different threads still get distinct
  // serials.
  static std::atomic<std::uint64_t> next{1};
  serial_ = next++;
}

// The source is set in the body because the delegated call still needs the vector for its size; 10
// vertices count as 2 quads.
Mesh::Mesh(std::string name, std::vector<TMeshVertex> vertices)
    : Mesh(std::move(name), static_cast<int>(vertices.size() / 4), nullptr) {
  // The closure owns the vertices, so DropSource releases them.
  source_ = [vertices = std::move(vertices)](int first, std::span<TMeshVertex> out) {
    // Nothing is range-checked: the caller must keep first and the span within Quads().
    std::copy_n(vertices.begin() + 4 * static_cast<std::ptrdiff_t>(first), out.size(), out.begin());
  };
}

// A change climbs only to its own root, so each tree needs the request.
void Scene::SetRedrawRequest(const std::function<void()>& request) {
  objectRoot->SetRedrawRequest(request);
  cameraRoot->SetRedrawRequest(request);
}

std::unique_ptr<Scene> MakeScene() {
  auto scene = std::make_unique<Scene>();
  scene->objectRoot = std::make_unique<SceneObject>("scene");
  scene->cameraRoot = std::make_unique<SceneObject>("cameras");
  SceneObject& root = *scene->objectRoot;

  LightSource& light = root.AddChild(std::make_unique<LightSource>("Light"));
  light.SetPosition({0, 0, kLightHeight});
  scene->Light = &light;

  DummyCube& person = root.AddChild(std::make_unique<DummyCube>("ptPerson"));
  person.SetPosition({0, 0, 2000});
  person.SetPose({0, -0.707107f, -0.707107f}, {0, -0.707107f, 0.707107f});
  scene->ptPerson = &person;

  Camera& camPerson = person.AddChild(std::make_unique<Camera>("camPerson"));
  // In the parent's frame y is ptPerson's Up and z its Direction, so this camera looks along the
  // walker's Up with the walker's Direction as the image's up.
  camPerson.SetPose({0, 1, 0}, {0, 0, 1});
  scene->camPerson = &camPerson;

  scene->Container = &root.AddChild(std::make_unique<DummyCube>("Container"));

  HudText& text = root.AddChild(std::make_unique<HudText>("txtCoords"));
  text.SetPosition({6, 8, 0});
  text.SetText("0123456789");
  scene->txtCoords = &text;

  scene->GLSphere1 = &root.AddChild(std::make_unique<Sphere>("GLSphere1"));

  Camera& camView = scene->cameraRoot->AddChild(std::make_unique<Camera>("camView"));
  // Target does not own Container, which belongs to objectRoot and must outlive its use here.
  camView.Target = scene->Container;
  camView.SetPosition({0, 0, 30000});
  camView.SetPose({0, 1, 0}, {0, 0, 1});
  scene->camView = &camView;
  return scene;
}
