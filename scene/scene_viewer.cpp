#include "scene/scene_viewer.h"

#include <cmath>
#include <unordered_set>

#include <GL/gl.h>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTimer>
#include <glm/gtc/type_ptr.hpp>

namespace {

constexpr float kSilver = 0.752941f;
constexpr GLfloat kSceneAmbient[] = {0.2f, 0.2f, 0.2f, 1};
constexpr GLfloat kBlack[] = {0, 0, 0, 1};
constexpr GLfloat kGreyAmbient[] = {0.2f, 0.2f, 0.2f, 1};
constexpr GLfloat kGreyDiffuse[] = {0.8f, 0.8f, 0.8f, 1};
constexpr float kPi = 3.14159265358979f;

void SetBlackSpecularAndEmission() {
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kBlack);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
}

void CollectMeshSerials(const SceneObject& object, std::unordered_set<std::uint64_t>& serials) {
  if (const auto* mesh = dynamic_cast<const Mesh*>(&object)) serials.insert(mesh->Serial());
  for (int i = 0; i < object.Count(); ++i)
    CollectMeshSerials(object.Child(i), serials);
}

}  // namespace

SceneViewer::SceneViewer(Scene& scene, QWidget* parent)
    : QOpenGLWidget(parent), scene_(scene), camera_(scene.camView) {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  setFormat(format);
  setFixedSize(kSize, kSize);
  scene_.SetRedrawRequest([this] { update(); });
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

void SceneViewer::Fail(const QString& message) {
  if (!error_.isEmpty()) return;
  error_ = message;
  emit renderingFailed(message);
}

void SceneViewer::showEvent(QShowEvent* event) {
  QOpenGLWidget::showEvent(event);
  // The context is made while the show is handled; without one the widget never initialises.
  QTimer::singleShot(0, this, [this] {
    if (!isValid()) Fail("Failed to create RenderingContext.");
  });
}

void SceneViewer::initializeGL() {
  const QSurfaceFormat actual = context()->format();
  if (actual.version() < qMakePair(1, 1)) {
    Fail("Need at least OpenGL version 1.1");
    return;
  }
  // A new context (the view moved to another window) holds none of the old recordings.
  meshLists_.clear();
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    ReleaseGl();
    doneCurrent();
  });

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
  for (const auto& [serial, list] : meshLists_)
    glDeleteLists(list, 1);
  meshLists_.clear();
  if (fontTexture_) glDeleteTextures(1, &fontTexture_);
  fontTexture_ = 0;
}

void SceneViewer::paintGL() {
  if (!error_.isEmpty()) return;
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
  // Vertex alphas must not reach the widget's framebuffer, or Qt would blend the view.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);

  frame_ = ComputeFrameTransforms(*camera_, width(), height());
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(glm::value_ptr(frame_.projection));
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(glm::value_ptr(frame_.modelView));

  SetUpLight();
  DrawObject(*scene_.objectRoot);
  ReleaseDepartedMeshes();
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
  glPushMatrix();
  glMultMatrixf(glm::value_ptr(mesh.WorldMatrix()));
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  SetBlackSpecularAndEmission();

  auto [entry, isNew] = meshLists_.try_emplace(mesh.Serial(), 0);
  if (isNew) {
    // Recorded once; the mesh's own copy is dropped as the list now holds what is drawn. The
    // texture coordinates are left out: nothing is textured.
    const std::vector<TMeshVertex> vertices = mesh.TakeVertices();
    entry->second = glGenLists(1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (!vertices.empty()) {
      constexpr GLsizei kStride = sizeof(TMeshVertex);
      glVertexPointer(3, GL_FLOAT, kStride, &vertices[0].x);
      glNormalPointer(GL_FLOAT, kStride, &vertices[0].nx);
      glColorPointer(4, GL_FLOAT, kStride, &vertices[0].r);
    }
    glNewList(entry->second, GL_COMPILE);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size()));
    glEndList();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    ++recordings_;
  }
  glCallList(entry->second);
  glDisable(GL_COLOR_MATERIAL);
  glPopMatrix();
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

// Stacks from pole to pole along the local z axis, slices around it; normals point outwards.
void SceneViewer::DrawSphere(const Sphere& sphere) const {
  glPushMatrix();
  glMultMatrixf(glm::value_ptr(sphere.WorldMatrix()));
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kGreyAmbient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kGreyDiffuse);
  SetBlackSpecularAndEmission();
  for (int stack = 0; stack < sphere.Stacks; ++stack) {
    glBegin(GL_QUAD_STRIP);
    for (int slice = 0; slice <= sphere.Slices; ++slice) {
      const float around = 2 * kPi * static_cast<float>(slice) / static_cast<float>(sphere.Slices);
      for (const int ring : {stack, stack + 1}) {
        const float polar = kPi * static_cast<float>(ring) / static_cast<float>(sphere.Stacks);
        const float nx = std::sin(polar) * std::cos(around);
        const float ny = std::sin(polar) * std::sin(around);
        const float nz = std::cos(polar);
        glNormal3f(nx, ny, nz);
        glVertex3f(sphere.Radius * nx, sphere.Radius * ny, sphere.Radius * nz);
      }
    }
    glEnd();
  }
  glPopMatrix();
}

// Meshes that left the scene (deleted with Container's children) give back their lists.
void SceneViewer::ReleaseDepartedMeshes() {
  std::unordered_set<std::uint64_t> alive;
  CollectMeshSerials(*scene_.objectRoot, alive);
  std::erase_if(meshLists_, [&](const auto& entry) {
    if (alive.contains(entry.first)) return false;
    glDeleteLists(entry.second, 1);
    return true;
  });
}
