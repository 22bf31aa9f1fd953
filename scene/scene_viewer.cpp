// Buffer objects (OpenGL 1.5) are called directly; libGL exports them.
#define GL_GLEXT_PROTOTYPES

#include "scene/scene_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include <GL/gl.h>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "geodata/mesh_builder.h"
#include "scene/drawn_vertex.h"
#include "scene/sphere_facets.h"

namespace {

constexpr float kSilver = 0.752941f;
constexpr GLfloat kBlack[] = {0, 0, 0, 1};
constexpr GLfloat kGreyAmbient[] = {0.2f, 0.2f, 0.2f, 1};
constexpr GLfloat kGreyDiffuse[] = {0.8f, 0.8f, 0.8f, 1};

// llvmpipe bins a whole draw before it rasterises; drawing a mesh in batches with a flush after
// each bounds that memory (about 40 MB less for a terrain mesh) and costs no time. Each batch
// points the arrays at its first vertex, so one set of 16-bit indices serves every batch.
constexpr int kQuadsPerBatch = 4096;
static_assert(4 * kQuadsPerBatch - 1 <= 0xFFFF);

void SetBlackSpecularAndEmission() {
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kBlack);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
}

void CollectMeshes(SceneObject& object, std::vector<Mesh*>& meshes) {
  if (auto* mesh = dynamic_cast<Mesh*>(&object)) meshes.push_back(mesh);
  for (int i = 0; i < object.Count(); ++i)
    CollectMeshes(object.Child(i), meshes);
}

}  // namespace

SceneViewer::SceneViewer(Scene& scene, QWidget* parent)
    : GlView(parent), scene_(scene), camera_(scene.camView) {
  // The program writes nothing, so compiled shaders are not kept on disk: neither by Qt (the
  // widget's compositing) nor by the GL driver (Mesa's cache in the user's cache folder). Both
  // settings are read when the first context is made, which is after this.
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
  qputenv("MESA_SHADER_CACHE_DISABLE", "true");
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  setFormat(format);
  setFixedSize(kSize, kSize);
  scene_.SetRedrawRequest([this] {
    // A mesh is uploaded as soon as it joins the scene, so that its array is gone before the
    // next one is built (a read builds two terrain meshes in a row).
    if (CanDraw()) {
      makeCurrent();
      SyncMeshes();
      doneCurrent();
    }
    update();
  });
}

SceneViewer::~SceneViewer() {
  scene_.SetRedrawRequest({});
  if (isValid()) {
    disconnect(context(), nullptr, this, nullptr);
    makeCurrent();
    ReleaseGl();
    doneCurrent();
  }
}

void SceneViewer::SetCamera(::Camera* camera) {
  camera_ = camera;
  update();
}

void SceneViewer::initializeGL() {
  // The recordings go with the context. Uploaded meshes keep no array to record again from, so
  // the view stays in the window it was made in (another window would give it a new context).
  if (!StartGl()) return;

  font_ = MakeHudFont();
  glGenTextures(1, &fontTexture_);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(font_.atlas.bytesPerLine()));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, font_.atlas.width(), font_.atlas.height(), 0, GL_ALPHA,
               GL_UNSIGNED_BYTE, font_.atlas.constBits());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void SceneViewer::ReleaseGl() {
  for (const auto& [serial, mesh] : meshBuffers_)
    glDeleteBuffers(1, &mesh.buffer);
  meshBuffers_.clear();
  if (quadIndices_) glDeleteBuffers(1, &quadIndices_);
  quadIndices_ = 0;
  indexedQuads_ = 0;
  if (fontTexture_) glDeleteTextures(1, &fontTexture_);
  fontTexture_ = 0;
}

void SceneViewer::paintGL() {
  if (!ErrorText().isEmpty()) return;
  ++frames_;
  // The framebuffer has device pixels; projection and unprojection stay in logical ones.
  const qreal ratio = devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(std::lround(width() * ratio)),
             static_cast<GLsizei>(std::lround(height() * ratio)));

  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kSceneAmbient);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glEnable(GL_NORMALIZE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glDisable(GL_FOG);
  glShadeModel(GL_SMOOTH);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);

  glClearColor(kSilver, kSilver, kSilver, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Vertex alphas stay out of the framebuffer: the picture is opaque, whatever the window system
  // would do with its alpha.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);

  frame_ = ComputeFrameTransforms(*camera_, width(), height());
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(glm::value_ptr(frame_.projection));
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(glm::value_ptr(frame_.modelView));

  SyncMeshes();
  SetUpLight();
  DrawObject(*scene_.objectRoot);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void SceneViewer::SetUpLight() const {
  const LightSource& light = *scene_.Light;
  glPushMatrix();
  if (light.Parent()) glMultMatrixf(glm::value_ptr(light.Parent()->WorldMatrix()));
  const GLfloat position[] = {light.Position().x, light.Position().y, light.Position().z, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glPopMatrix();
  glLightfv(GL_LIGHT0, GL_AMBIENT, glm::value_ptr(light.Ambient));
  glLightfv(GL_LIGHT0, GL_DIFFUSE, glm::value_ptr(light.Diffuse));
  glLightfv(GL_LIGHT0, GL_SPECULAR, glm::value_ptr(light.Specular));
  glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, light.ConstAttenuation);
  glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, light.LinearAttenuation);
  glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, light.QuadraticAttenuation);
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, light.SpotCutOff);
  glEnable(GL_LIGHT0);
  GLint lights = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &lights);
  for (GLint i = 1; i < lights; ++i)
    glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
}

// Depth first: the object's own drawing, then its children in order; nothing below an
// invisible object.
void SceneViewer::DrawObject(SceneObject& object) {
  if (!object.Visible()) return;
  if (auto* mesh = dynamic_cast<Mesh*>(&object)) {
    DrawMesh(*mesh);
  } else if (const auto* text = dynamic_cast<const HudText*>(&object)) {
    DrawHudText(*text);
  } else if (const auto* sphere = dynamic_cast<const Sphere*>(&object)) {
    DrawSphere(*sphere);
  }
  for (int i = 0; i < object.Count(); ++i)
    DrawObject(object.Child(i));
}

void SceneViewer::DrawMesh(Mesh& mesh) {
  const MeshBuffer& recorded = meshBuffers_.at(mesh.Serial());
  if (recorded.quads == 0) return;

  glPushMatrix();
  glMultMatrixf(glm::value_ptr(mesh.WorldMatrix()));
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  SetBlackSpecularAndEmission();
  glBindBuffer(GL_ARRAY_BUFFER, recorded.buffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);
  for (int first = 0; first < recorded.quads; first += kQuadsPerBatch) {
    const std::size_t base = 4 * sizeof(DrawnVertex) * static_cast<std::size_t>(first);
    glVertexPointer(3, GL_FLOAT, sizeof(DrawnVertex),
                    reinterpret_cast<const void*>(base + offsetof(DrawnVertex, x)));
    glNormalPointer(GL_SHORT, sizeof(DrawnVertex),
                    reinterpret_cast<const void*>(base + offsetof(DrawnVertex, nx)));
    glColorPointer(3, GL_UNSIGNED_SHORT, sizeof(DrawnVertex),
                   reinterpret_cast<const void*>(base + offsetof(DrawnVertex, r)));
    glDrawElements(GL_TRIANGLES, 6 * std::min(kQuadsPerBatch, recorded.quads - first),
                   GL_UNSIGNED_SHORT, nullptr);
    glFlush();
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisable(GL_COLOR_MATERIAL);
  glPopMatrix();
}

// Uploads the mesh once, without its texture coordinates (nothing is textured), and drops the
// mesh's source: from now on the buffer is all that is drawn. The mesh writes its quads a slice
// at a time, packed into the buffer as they come, so no whole array of them is ever alive; a
// slice and its packed copy stay in cache.
SceneViewer::MeshBuffer SceneViewer::RecordMesh(Mesh& mesh) {
  ++recordings_;
  MeshBuffer recorded;
  recorded.quads = mesh.Quads();
  if (recorded.quads > 0) {
    glGenBuffers(1, &recorded.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, recorded.buffer);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(4 * sizeof(DrawnVertex) * std::size_t(recorded.quads)),
                 nullptr, GL_STATIC_DRAW);
    std::vector<TMeshVertex> slice(4 * kTerrainQuadsPerSlice);
    std::vector<DrawnVertex> packed(slice.size());
    for (int first = 0; first < recorded.quads; first += kTerrainQuadsPerSlice) {
      const auto vertices =
          4 * static_cast<std::size_t>(std::min(kTerrainQuadsPerSlice, recorded.quads - first));
      mesh.WriteQuads(first, std::span(slice.data(), vertices));
      std::transform(slice.begin(), slice.begin() + static_cast<std::ptrdiff_t>(vertices),
                     packed.begin(), Pack);
      glBufferSubData(GL_ARRAY_BUFFER,
                      static_cast<GLintptr>(4 * sizeof(DrawnVertex) * std::size_t(first)),
                      static_cast<GLsizeiptr>(vertices * sizeof(DrawnVertex)), packed.data());
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EnsureQuadIndices(std::min(kQuadsPerBatch, recorded.quads));
  }
  mesh.DropSource();
  return recorded;
}

// Quad (a, b, c, d) as the triangles (a, b, c) and (a, c, d).
void SceneViewer::EnsureQuadIndices(int quads) {
  if (quads <= indexedQuads_) return;
  std::vector<GLushort> indices;
  indices.reserve(6 * static_cast<std::size_t>(quads));
  for (int q = 0; q < quads; ++q) {
    const int a = 4 * q;
    for (const int corner : {a, a + 1, a + 2, a, a + 2, a + 3})
      indices.push_back(static_cast<GLushort>(corner));
  }
  if (!quadIndices_) glGenBuffers(1, &quadIndices_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
               indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  indexedQuads_ = quads;
}

void SceneViewer::DrawHudText(const HudText& text) const {
  const std::vector<GlyphPlacement> glyphs =
      LayoutHudText(text.Text(), font_.metrics, static_cast<int>(text.Position().x),
                    static_cast<int>(text.Position().y));
  if (glyphs.empty()) return;

  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width(), height(), 0, -1, 1);  // pixels, y down
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  glColor4fv(glm::value_ptr(text.Colour));
  const auto atlasWidth = static_cast<float>(font_.atlas.width());
  const auto atlasHeight = static_cast<float>(font_.atlas.height());
  const int h = font_.metrics.cellHeight;
  const float t1 = static_cast<float>(h) / atlasHeight;
  glBegin(GL_QUADS);
  for (const GlyphPlacement& glyph : glyphs) {
    const auto index = static_cast<std::size_t>(glyph.code - kFirstGlyph);
    const int w = font_.metrics.widths[index];
    const float s0 = static_cast<float>(font_.atlasX[index]) / atlasWidth;
    const float s1 = static_cast<float>(font_.atlasX[index] + w) / atlasWidth;
    glTexCoord2f(s0, 0);
    glVertex2i(glyph.x, glyph.y);
    glTexCoord2f(s1, 0);
    glVertex2i(glyph.x + w, glyph.y);
    glTexCoord2f(s1, t1);
    glVertex2i(glyph.x + w, glyph.y + h);
    glTexCoord2f(s0, t1);
    glVertex2i(glyph.x, glyph.y + h);
  }
  glEnd();

  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
}

// The facets turned away from the frame's camera first, so the side facing it shows.
void SceneViewer::DrawSphere(const Sphere& sphere) const {
  const glm::mat4 world = sphere.WorldMatrix();
  const glm::vec3 eye = glm::inverse(world) * glm::vec4(glm::vec3(frame_.cameraPosition), 1);
  glPushMatrix();
  glMultMatrixf(glm::value_ptr(world));
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kGreyAmbient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kGreyDiffuse);
  SetBlackSpecularAndEmission();
  glBegin(GL_QUADS);
  for (const SphereFacet& facet : SphereFacetsInPaintOrder(sphere, eye)) {
    for (std::size_t k = 0; k < 4; ++k) {
      glNormal3fv(glm::value_ptr(facet.normals[k]));
      glVertex3fv(glm::value_ptr(facet.corners[k]));
    }
  }
  glEnd();
  glPopMatrix();
}

// Meshes that left the scene (deleted with Container's children) give back their buffers, and
// meshes new to it are recorded, whether visible or not.
void SceneViewer::SyncMeshes() {
  std::vector<Mesh*> meshes;
  CollectMeshes(*scene_.objectRoot, meshes);
  std::unordered_set<std::uint64_t> alive;
  for (const Mesh* mesh : meshes)
    alive.insert(mesh->Serial());
  std::erase_if(meshBuffers_, [&](const auto& entry) {
    if (alive.contains(entry.first)) return false;
    glDeleteBuffers(1, &entry.second.buffer);
    return true;
  });
  for (Mesh* mesh : meshes) {
    if (!meshBuffers_.contains(mesh->Serial())) meshBuffers_[mesh->Serial()] = RecordMesh(*mesh);
  }
}
