/*
 * Keeps each object's pose and children, derives transforms from them on demand, and reports
 * changes. Nothing is cached: a world matrix is rebuilt up the parent chain on every call, so it
 * reflects the current poses. Each mutator here stores its values first and then calls Changed,
 * which runs the redraw request at the root.
 */
#include "scene/scene_object.h"

#include <glm/geometric.hpp>

namespace {

constexpr float kDegenerate = 0.00001f;

// Direction x Up, falling back to (0, 0, 1) x Up and then (1, 0, 0) x Up when the two are
// (nearly) parallel.
glm::vec3 SideAxis(const glm::vec3& direction, const glm::vec3& up) {
  glm::vec3 r = glm::cross(direction, up);
  if (glm::length(r) < kDegenerate) {
    // When the two are parallel, any axis perpendicular to Up will do; the second fallback covers
    // a vertical Up, whose product with (0, 0, 1) also vanishes.
    r = glm::cross(glm::vec3(0, 0, 1), up);
    if (glm::length(r) < kDegenerate) r = glm::cross(glm::vec3(1, 0, 0), up);
  }
  return r;
}

}  // namespace

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetPosition(const glm::vec3& position) {
  position_ = position;
  Changed();
}

void SceneObject::SetDirection(const glm::vec3& direction) {
  const float length = glm::length(direction);
  // A zero vector falls back to the default Direction instead of dividing by zero.
  direction_ = length == 0 ? glm::vec3(0, 0, 1) : direction / length;
  // With Up (0, 1, 0), assigning (0, 3, 4) stores Direction (0, 0.6, 0.8) and turns Up into (0,
  // 0.8, -0.6).
  up_ = glm::normalize(glm::cross(SideAxis(direction_, up_), direction_));
  Changed();
}

void SceneObject::SetUp(const glm::vec3& up) {
  const float length = glm::length(up);
  up_ = length == 0 ? glm::vec3(0, 1, 0) : up / length;
  // The new Up is already in place, so the side axis comes from it and the old Direction.
  direction_ = glm::normalize(glm::cross(up_, SideAxis(direction_, up_)));
  Changed();
}

// Vectors that are not unit length or perpendicular would scale or skew LocalMatrix, as nothing
// corrects them.
void SceneObject::SetPose(const glm::vec3& direction, const glm::vec3& up) {
  direction_ = direction;
  up_ = up;
  Changed();
}

void SceneObject::SetVisible(bool visible) {
  visible_ = visible;
  Changed();
}

void SceneObject::AppendChild(std::unique_ptr<SceneObject> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  Changed();
}

void SceneObject::DeleteChildren() {
  // Pointers or references to these children, or to anything below them, dangle afterwards.
  children_.clear();
  Changed();
}

glm::mat4 SceneObject::LocalMatrix() const {
  glm::mat4 local(1.0f);
  // Up x Direction makes the frame right-handed; the default pose gives the identity.
  local[0] = glm::vec4(glm::cross(up_, direction_) * scale_.x, 0);
  local[1] = glm::vec4(up_ * scale_.y, 0);
  local[2] = glm::vec4(direction_ * scale_.z, 0);
  local[3] = glm::vec4(position_, 1);
  return local;
}

glm::mat4 SceneObject::WorldMatrix() const {
  return parent_ ? parent_->WorldMatrix() * LocalMatrix() : LocalMatrix();
}

glm::vec3 SceneObject::WorldPosition() const {
  // Position is already in the parent's frame, so the object's own rotation and scale play no
  // part.
  return parent_ ? glm::vec3(parent_->WorldMatrix() * glm::vec4(position_, 1)) : position_;
}

void SceneObject::Changed() const {
  const SceneObject* root = this;
  while (root->parent_)
    root = root->parent_;
  // A tree whose root has no request changes silently.
  if (root->redraw_) root->redraw_();
}
