#pragma once
// The scene's object model: objects with a pose, a visibility and ordered children, and the
// world transforms built from them. No GL here: the renderer reads this model and draws it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "geodata/mesh_vertex.h"

// The local frame of an object: x along Up x Direction, y along Up, z along Direction (each
// times Scale), origin at Position, all in the parent's frame. Every change that can alter the
// picture asks the root's redraw request for a frame.
class SceneObject {
 public:
  explicit SceneObject(std::string name);
  virtual ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& Name() const { return name_; }

  const glm::vec3& Position() const { return position_; }
  const glm::vec3& Direction() const { return direction_; }
  const glm::vec3& Up() const { return up_; }
  const glm::vec3& Scale() const { return scale_; }
  bool Visible() const { return visible_; }

  void SetPosition(const glm::vec3& position);
  // Assigning Direction or Up keeps the assigned vector (normalised) and replaces the other one
  // by its normalised part perpendicular to it (the orientation rule).
  void SetDirection(const glm::vec3& direction);
  void SetUp(const glm::vec3& up);
  // Direction and Up together, exactly as given: no orientation rule (stored layout values,
  // and poses that the caller has already made perpendicular).
  void SetPose(const glm::vec3& direction, const glm::vec3& up);
  void SetVisible(bool visible);

  SceneObject* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(children_.size()); }
  SceneObject& Child(int index) const { return *children_[static_cast<std::size_t>(index)]; }
  // Appends at the end of the child list and returns the child.
  template <class T>
  T& AddChild(std::unique_ptr<T> child) {
    T& added = *child;
    AppendChild(std::move(child));
    return added;
  }
  void DeleteChildren();  // destroys every child

  glm::mat4 LocalMatrix() const;
  glm::mat4 WorldMatrix() const;  // local transform followed by the parent's world transform
  glm::vec3 WorldPosition() const;

  // Only a root object holds a redraw request; changes below it reach it.
  void SetRedrawRequest(std::function<void()> request) { redraw_ = std::move(request); }

 protected:
  void Changed() const;

 private:
  void AppendChild(std::unique_ptr<SceneObject> child);

  std::string name_;
  glm::vec3 position_{0, 0, 0};
  glm::vec3 direction_{0, 0, 1};
  glm::vec3 up_{0, 1, 0};
  glm::vec3 scale_{1, 1, 1};
  bool visible_ = true;
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::function<void()> redraw_;
};

// Draws nothing: a transform with children (the walker ptPerson, the terrain's Container).
class DummyCube : public SceneObject {
 public:
  using SceneObject::SceneObject;
};
