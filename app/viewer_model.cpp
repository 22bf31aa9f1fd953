#include "app/viewer_model.h"

#include "geodata/mesh_builder.h"
#include "navigation/orbit_camera.h"
#include "navigation/walker.h"

namespace {

constexpr float kStartPitch = 155;  // degrees

void AppendMesh(DummyCube& container, std::string name, std::vector<TMeshVertex> vertices,
                bool visible) {
  auto mesh = std::make_unique<Mesh>(std::move(name), std::move(vertices));
  mesh->SetVisible(visible);
  container.AddChild(std::move(mesh));
}

}  // namespace

void StartScene(Scene& scene) {
  scene.Container->DeleteChildren();
  AppendMesh(*scene.Container, "PlaceholderSquare", MakePlaceholderSquare(), true);
  ResetViewCamera(*scene.camView);
  PitchBy(*scene.ptPerson, kStartPitch);
}

void ReplaceTerrainMeshes(Scene& scene, const GeodataState& state, bool waterDown,
                          bool groundDown) {
  // The old meshes go first, so they are never alive together with the new ones.
  scene.Container->DeleteChildren();
  AppendMesh(*scene.Container, "WaterMesh", BuildTerrainMesh(state, true), waterDown);
  AppendMesh(*scene.Container, "GroundMesh", BuildTerrainMesh(state, false), groundDown);
}

void BuildTerrain(Scene& scene, const GeodataState& state, bool waterDown, bool groundDown) {
  ReplaceTerrainMeshes(scene, state, waterDown, groundDown);
  ResetViewCamera(*scene.camView);
}
