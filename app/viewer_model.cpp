/*
 * Fills the scene's Container with meshes and places its cameras, at start-up and after a read.
 * Both StartScene and ReplaceTerrainMeshes empty Container first, then add children through
 * AppendMesh, which takes over each mesh and moves it into the container. BuildTerrain only adds
 * the camera reset, so the two steps can be had apart.
 */
#include "app/viewer_model.h"

#include "geodata/mesh_builder.h"
#include "navigation/orbit_camera.h"
#include "navigation/walker.h"

namespace {

constexpr float kStartPitch = 155;  // degrees

void AppendMesh(DummyCube& container, std::unique_ptr<Mesh> mesh, bool visible) {
  // Has to come before the move, which leaves `mesh` null.
  mesh->SetVisible(visible);
  container.AddChild(std::move(mesh));
}

// Built from `state` slice by slice as the view records it.
std::unique_ptr<Mesh> TerrainMesh(std::string name, const GeodataState& state, bool water) {
  return std::make_unique<Mesh>(std::move(name), kTerrainQuads,
                                [&state, water](int first, std::span<TMeshVertex> out) {
                                  // `state` is captured by reference and `water` by value: the
                                  // callback can run after the call that made the mesh has
                                  // returned, so `state` must live on until the recording.
                                  BuildTerrainQuads(state, water, first, out);
                                });
}

}  // namespace

void StartScene(Scene& scene) {
  scene.Container->DeleteChildren();
  AppendMesh(*scene.Container, std::make_unique<Mesh>("PlaceholderSquare", MakePlaceholderSquare()),
             true);
  ResetViewCamera(*scene.camView);
  PitchBy(*scene.ptPerson, kStartPitch);
}

void ReplaceTerrainMeshes(Scene& scene, const GeodataState& state, bool waterDown,
                          bool groundDown) {
  // The old meshes go first, so they are never alive together with the new ones.
  scene.Container->DeleteChildren();
  AppendMesh(*scene.Container, TerrainMesh("WaterMesh", state, true), waterDown);
  AppendMesh(*scene.Container, TerrainMesh("GroundMesh", state, false), groundDown);
}

void BuildTerrain(Scene& scene, const GeodataState& state, bool waterDown, bool groundDown) {
  ReplaceTerrainMeshes(scene, state, waterDown, groundDown);
  ResetViewCamera(*scene.camView);
}
