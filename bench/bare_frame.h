#pragma once
// The bare draw the frame benchmarks compare with: the sample region's two meshes compiled into
// one display list from their interleaved arrays, drawn in the region view's frame state (its
// light, material and transforms) with nothing else, and finished.

#include <GL/gl.h>

#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "geodata/mesh_builder.h"
#include "scene/projection.h"

inline void DrawBareFrame(const FrameTransforms& frame, int width, int height, GLuint list) {
  const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1};
  const GLfloat black[] = {0, 0, 0, 1};
  const GLfloat white[] = {1, 1, 1, 1};
  const GLfloat light[] = {0, 0, 100000, 1};
  glViewport(0, 0, width, height);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glEnable(GL_NORMALIZE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glClearColor(0.752941f, 0.752941f, 0.752941f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(glm::value_ptr(frame.projection));
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(glm::value_ptr(frame.modelView));
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glCallList(list);
  glDisable(GL_COLOR_MATERIAL);
  glFinish();
}

inline GLuint RecordBareList(const std::vector<TMeshVertex>& water,
                             const std::vector<TMeshVertex>& ground) {
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  for (const auto* mesh : {&water, &ground}) {
    glInterleavedArrays(GL_T2F_C4F_N3F_V3F, 0, mesh->data());
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(mesh->size()));
  }
  glEndList();
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  return list;
}
