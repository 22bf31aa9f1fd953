/*
 * Pins down what MakeScene delivers before anything else touches it: the shape and order of the
 * two object trees, and the values stored in each object. The scene's named pointers are checked
 * against the children in the trees, so both ways of reaching an object must agree.
 */
#include "scene/scene.h"

#include <gtest/gtest.h>

namespace {

// Lists direct children only, which is why camPerson shows up under ptPerson and not in the list
// of objectRoot.
std::vector<std::string> ChildNames(const SceneObject& object) {
  std::vector<std::string> names;
  for (int i = 0; i < object.Count(); ++i)
    names.push_back(object.Child(i).Name());
  return names;
}

TEST(MakeScene, ObjectRootHoldsTheDrawnObjectsInDrawingOrder) {
  std::unique_ptr<Scene> scene = MakeScene();
  EXPECT_EQ(ChildNames(*scene->objectRoot),
            (std::vector<std::string>{"Light", "ptPerson", "Container", "txtCoords", "GLSphere1"}));
  EXPECT_EQ(ChildNames(*scene->ptPerson), std::vector<std::string>{"camPerson"});
  EXPECT_EQ(ChildNames(*scene->cameraRoot), std::vector<std::string>{"camView"});
  EXPECT_EQ(scene->Container->Count(), 0);
  // Matching names would not prove that the pointers refer to these very children, so addresses
  // are compared.
  EXPECT_EQ(&scene->objectRoot->Child(0), scene->Light);
  EXPECT_EQ(&scene->objectRoot->Child(4), scene->GLSphere1);
  EXPECT_EQ(&scene->cameraRoot->Child(0), scene->camView);
}

TEST(MakeScene, StoredValues) {
  std::unique_ptr<Scene> scene = MakeScene();
  const LightSource& light = *scene->Light;
  EXPECT_EQ(light.Position(), glm::vec3(0, 0, 100000));
  EXPECT_EQ(light.Ambient, glm::vec4(0, 0, 0, 1));
  EXPECT_EQ(light.Diffuse, glm::vec4(1, 1, 1, 1));
  EXPECT_EQ(light.Specular, glm::vec4(0, 0, 0, 1));
  EXPECT_EQ(light.SpotCutOff, 180);
  EXPECT_EQ(light.ConstAttenuation, 1);
  EXPECT_EQ(light.LinearAttenuation + light.QuadraticAttenuation, 0);

  const DummyCube& person = *scene->ptPerson;
  EXPECT_EQ(person.Position(), glm::vec3(0, 0, 2000));
  // 0.707107f is rounded, so the vector's squared length is about 1.0000006; normalising it would
  // change its last digits and fail the exact comparison.
  EXPECT_EQ(person.Direction(), glm::vec3(0, -0.707107f, -0.707107f));
  EXPECT_EQ(person.Up(), glm::vec3(0, -0.707107f, 0.707107f));

  for (const Camera* camera : {scene->camPerson, scene->camView}) {
    EXPECT_EQ(camera->FocalLength, 50);
    EXPECT_EQ(camera->DepthOfView, 100000);
    EXPECT_EQ(camera->Direction(), glm::vec3(0, 1, 0));
    EXPECT_EQ(camera->Up(), glm::vec3(0, 0, 1));
  }
  EXPECT_EQ(scene->camPerson->Position(), glm::vec3(0, 0, 0));
  EXPECT_EQ(scene->camPerson->Target, nullptr);
  // The camera sits at its parent's origin, so the walker's position is its own.
  EXPECT_EQ(scene->camPerson->WorldPosition(), glm::vec3(0, 0, 2000));
  EXPECT_EQ(scene->camView->Position(), glm::vec3(0, 0, 30000));
  EXPECT_EQ(scene->camView->Target, scene->Container);

  // An identity frame leaves the meshes put into Container unshifted and unturned.
  EXPECT_EQ(scene->Container->LocalMatrix(), glm::mat4(1.0f));
  EXPECT_EQ(scene->txtCoords->Position(), glm::vec3(6, 8, 0));
  EXPECT_EQ(scene->txtCoords->Text(), "0123456789");
  EXPECT_EQ(scene->txtCoords->Colour, glm::vec4(1, 1, 1, 1));

  const Sphere& sphere = *scene->GLSphere1;
  EXPECT_EQ(sphere.Radius, 20);
  EXPECT_EQ(sphere.Slices, 16);
  EXPECT_EQ(sphere.Stacks, 16);
  EXPECT_EQ(sphere.Position(), glm::vec3(0, 0, 0));
}

}  // namespace
