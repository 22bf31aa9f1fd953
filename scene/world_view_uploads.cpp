// Buffer objects (OpenGL 1.5) and glUseProgram are called directly; libGL exports them.
#define GL_GLEXT_PROTOTYPES

#include "scene/world_view.h"

#include <cstddef>

#include <GL/gl.h>

#include "scene/drawn_vertex.h"
#include "scene/world_lod.h"

// A name of 0 gets a new buffer; otherwise the same buffer's contents are replaced. No index
// buffer is bound afterwards, so bind one before drawing.
void WorldView::UploadIndexBuffer(unsigned& name, std::span<const std::uint16_t> indices) {
  if (!name) glGenBuffers(1, &name);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size_bytes()),
               indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Makes a new buffer on each call, which the caller must Free. Empty input gives name 0 and no
// vertices, which DrawTriangles skips.
WorldView::Buffer WorldView::UploadVertices(std::span<const TMeshVertex> vertices) {
  Buffer buffer;
  buffer.vertices = static_cast<int>(vertices.size());
  if (vertices.empty()) return buffer;
  std::vector<DrawnVertex> packed;
  packed.reserve(vertices.size());
  for (const TMeshVertex& vertex : vertices)
    packed.push_back(Pack(vertex));
  glGenBuffers(1, &buffer.name);
  glBindBuffer(GL_ARRAY_BUFFER, buffer.name);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size() * sizeof(DrawnVertex)),
               packed.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return buffer;
}

void WorldView::Free(Buffer& buffer) {
  if (buffer.name) glDeleteBuffers(1, &buffer.name);
  // Back to name 0 and no vertices, so freeing twice does no harm.
  buffer = {};
}

// Only ever grows. Indices have 16 bits, so quads may be at most 16384: the last then uses
// vertices 65532 to 65535.
void WorldView::EnsureQuadIndices(int quads) {
  if (quads <= quadIndexQuads_) return;
  std::vector<std::uint16_t> indices;
  indices.reserve(6 * static_cast<std::size_t>(quads));
  for (int quad = 0; quad < quads; ++quad) {
    const auto a = static_cast<std::uint16_t>(4 * quad);
    // Two triangles share the diagonal from corner 0 to 2; quad 2 gives 8, 9, 10 and 8, 10, 11.
    for (const int corner : {0, 1, 2, 0, 2, 3})
      indices.push_back(static_cast<std::uint16_t>(a + corner));
  }
  UploadIndexBuffer(quadIndices_, indices);
  quadIndexQuads_ = quads;
}

// The caller binds the index buffer first. With buffers bound, the pointers are byte offsets:
// firstIndex 300 starts at byte 600.
void WorldView::DrawTriangles(const Buffer& buffer, std::size_t firstIndex, int triangles) const {
  if (buffer.vertices == 0 || triangles == 0) return;
  glBindBuffer(GL_ARRAY_BUFFER, buffer.name);
  glVertexPointer(3, GL_FLOAT, sizeof(DrawnVertex),
                  reinterpret_cast<const void*>(offsetof(DrawnVertex, x)));
  glNormalPointer(GL_SHORT, sizeof(DrawnVertex),
                  reinterpret_cast<const void*>(offsetof(DrawnVertex, nx)));
  glColorPointer(3, GL_UNSIGNED_SHORT, sizeof(DrawnVertex),
                 reinterpret_cast<const void*>(offsetof(DrawnVertex, r)));
  glDrawElements(GL_TRIANGLES, 3 * triangles, GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(firstIndex * sizeof(std::uint16_t)));
}

// Sets nothing unless levels are tinted; level must be an index within kLevelTints.
void WorldView::Tint(int level) const {
  if (levelTint_) glColor3fv(kLevelTints[level]);
}
