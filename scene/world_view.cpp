// Buffer objects (OpenGL 1.5) and glUseProgram are called directly; libGL exports them.
#define GL_GLEXT_PROTOTYPES

#include "scene/world_view.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <GL/gl.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTimer>
#include <glm/gtc/type_ptr.hpp>

#include "scene/drawn_vertex.h"
#include "scene/world_projection.h"
#include "world/lod_selection.h"

namespace {

constexpr float kSilver = 0.752941f;
constexpr GLfloat kBlack[] = {0, 0, 0, 1};
// The quads a frame draws at most, about one and a quarter regions': squares and chunks are
// coarsened, those whose quads show smallest on screen first, until they fit (or all are at
// their coarsest).
constexpr long long kFrameQuadBudget = 81920;
constexpr int kChunkPollMilliseconds = 15;
// Squares coming, going or moving are drawn together at most this often: while a world loads, a
// frame for every few regions would take the cores its readers need.
constexpr int kSquaresRedrawMilliseconds = 250;

}  // namespace

WorldView::WorldView(QWidget* parent)
    : GlView(parent),
      cameraRoot_(std::make_unique<SceneObject>("world cameras")),
      chunkCache_(kChunkBytes) {
  // Nothing is written to disk: no shader caches (as the region view).
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
  qputenv("MESA_SHADER_CACHE_DISABLE", "true");
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  setFormat(format);
  setMinimumSize(kSmallest, kSmallest);
  pivot_ = &cameraRoot_->AddChild(std::make_unique<DummyCube>("pivot"));
  camera_ = &pivot_->AddChild(std::make_unique<Camera>("camWorld"));
  camera_->Target = pivot_;
  camera_->SetPose({0, 1, 0}, {0, 0, 1});
  cameraRoot_->SetRedrawRequest([this] { update(); });
  redraw_ = new QTimer(this);
  redraw_->setSingleShot(true);
  redraw_->setInterval(kSquaresRedrawMilliseconds);
  connect(redraw_, &QTimer::timeout, this, [this] {
    redrawAsked_.start();
    update();
  });
  // Such a frame waits at least twice as long as the last one took to show, so that drawing
  // takes at most a third of the machine while the readers run.
  connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
    if (!redrawAsked_.isValid()) return;
    const auto took = static_cast<int>(redrawAsked_.elapsed());
    redraw_->setInterval(std::max(kSquaresRedrawMilliseconds, 2 * took));
    redrawAsked_.invalidate();
  });
  chunkPoll_ = new QTimer(this);
  chunkPoll_->setInterval(kChunkPollMilliseconds);
  connect(chunkPoll_, &QTimer::timeout, this, &WorldView::PollChunks);
}

WorldView::~WorldView() {
  cameraRoot_->SetRedrawRequest({});
  chunkService_.reset();
  if (isValid()) {
    disconnect(context(), nullptr, this, nullptr);
    makeCurrent();
    ReleaseGl();
    doneCurrent();
  }
}

void WorldView::initializeGL() {
  StartGl();
}

void WorldView::ShowSquare(int key, WorldSquare square) {
  if (const auto old = squares_.find(key); old != squares_.end()) RemoveSquare(key);
  Shown& shown = squares_[key];
  shown.square = std::move(square);
  StaleTiles(shown.square);
  RedrawSoon();
}

void WorldView::RedrawSoon() {
  if (!redraw_->isActive()) redraw_->start();
}

void WorldView::MoveSquare(int key, const glm::dvec3& offset) {
  const auto found = squares_.find(key);
  if (found == squares_.end()) return;
  found->second.square.offset = offset;
  // The world's frame changed: the tiles are placed anew.
  for (auto& [place, tile] : tiles_)
    tile.stale = true;
  gridChanged_ = true;
  RedrawSoon();
}

void WorldView::RemoveSquare(int key) {
  const auto found = squares_.find(key);
  if (found == squares_.end()) return;
  if (isValid() && found->second.uploaded) {
    makeCurrent();
    Release(found->second);
    doneCurrent();
  }
  StaleTiles(found->second.square);
  squares_.erase(found);
  RedrawSoon();
}

void WorldView::Clear() {
  // The files may change before the next world: nothing of their chunks is kept.
  chunkService_.reset();
  chunkPoll_->stop();
  chunkInfo_.clear();
  if (isValid()) {
    makeCurrent();
    for (auto& [key, shown] : squares_)
      Release(shown);
    for (auto& [key, tile] : tiles_)
      Release(tile);
    ReleaseChunks();
    doneCurrent();
  }
  tiles_.clear();
  gridChanged_ = true;
  uploadedChunks_.clear();
  chunkCache_.Clear();
  squares_.clear();
  // The world's blocks below the heap's mmap threshold, much of them freed on the loading and
  // chunk threads, leave free pages among the live ones in the heaps: give them back.
  malloc_trim(0);
  update();
}

FrameTransforms WorldView::NextFrame() const {
  return ExaggeratedFrame(ComputeWorldFrameTransforms(*camera_, width(), height()), exaggeration_);
}

void WorldView::SetExaggeration(int k) {
  exaggeration_ = k;
  update();
}

glm::dvec3 WorldView::TruePivot() const {
  const glm::dvec3 pivot(pivot_->Position());
  return {pivot.x, pivot.y, pivot.z / exaggeration_};
}

void WorldView::SetTruePivot(const glm::dvec3& at) {
  pivot_->SetPosition(glm::vec3(at.x, at.y, at.z * exaggeration_));
}

// A square drawn whole or in chunks, when the view sees it.
void WorldView::PlanShown(Shown& shown) {
  const WorldSquare& s = shown.square;
  const glm::dvec3 half(s.halfSide, s.halfSide, 0);
  if (OutsideView(s.offset - half + glm::dvec3(0, 0, std::min(s.lowestBlockZ, worldFloor_)),
                  s.offset + half + glm::dvec3(0, 0, s.highestBlockZ))) {
    return;
  }
  if (!shown.uploaded) Upload(shown);
  if (chunkService_ && !shown.sides.empty()) HangSkirts(shown);
  shown.lastDrawn = frames_;
  if (DrawnInChunks(shown)) {
    PlanChunks(shown);
  } else {
    PlanSquare(shown);
  }
}

// Releases the meshes not drawn for longest until those kept fit kMeshBytes; never one the
// last frame drew.
void WorldView::EvictMeshes() {
  if (meshBytes_ <= kMeshBytes) return;
  // By the frame that last drew it: a square, or a tile (which is then forgotten).
  std::vector<std::pair<int, std::variant<Shown*, TileKey>>> idle;
  for (auto& [key, shown] : squares_) {
    if (shown.uploaded && shown.lastDrawn != frames_) idle.push_back({shown.lastDrawn, &shown});
  }
  for (const auto& [key, tile] : tiles_) {
    if (tile.lastDrawn != frames_) idle.push_back({tile.lastDrawn, key});
  }
  std::sort(idle.begin(), idle.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [drawn, what] : idle) {
    if (meshBytes_ <= kMeshBytes) break;
    if (Shown** shown = std::get_if<Shown*>(&what)) {
      Release(**shown);
    } else {
      const auto tile = tiles_.find(std::get<TileKey>(what));
      Release(tile->second);
      tiles_.erase(tile);
    }
  }
}

void WorldView::ReleaseGl() {
  for (auto& [key, shown] : squares_)
    Release(shown);
  for (auto& [key, tile] : tiles_)
    Release(tile);
  tiles_.clear();
  if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
  indexBuffer_ = 0;
  ReleaseChunks();
  if (quadIndices_) glDeleteBuffers(1, &quadIndices_);
  quadIndices_ = 0;
  quadIndexQuads_ = 0;
}

void WorldView::paintGL() {
  if (!ErrorText().isEmpty()) return;
  ++frames_;
  if (!indexBuffer_ && !indices_.empty()) UploadIndexBuffer(indexBuffer_, indices_);
  const qreal ratio = devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(std::lround(width() * ratio)),
             static_cast<GLsizei>(std::lround(height() * ratio)));
  // The labels' painter leaves a program and buffers of its own bound.
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_NORMALIZE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);

  glClearColor(kSilver, kSilver, kSilver, 1);
  glClearDepth(1);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);  // the picture stays opaque

  frame_ = NextFrame();
  clip_ = frame_.projection * frame_.modelView;
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(glm::value_ptr(frame_.projection));
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(glm::value_ptr(frame_.modelView));

  // The region view's light (no ambient of its own, white diffuse), placed for each square as
  // the region view places it (LightAbove).
  const LightSource light("light");
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kSceneAmbient);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glLightfv(GL_LIGHT0, GL_AMBIENT, glm::value_ptr(light.Ambient));
  glLightfv(GL_LIGHT0, GL_DIFFUSE, glm::value_ptr(light.Diffuse));
  glLightfv(GL_LIGHT0, GL_SPECULAR, glm::value_ptr(light.Specular));
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kBlack);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);

  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  if (!levelTint_) glEnableClientState(GL_COLOR_ARRAY);
  const Frustum frustum =
      WorldFrustum(*camera_, width(), height(), kWorldNearestPlane, kWorldFarthestPlane);
  pixelsPerUnitAtOne_ =
      PixelsPerUnitAtOne(height(), (frustum.top - frustum.bottom) / 2, frustum.nearPlane);
  quadsDrawn_ = 0;
  chunksDrawn_ = {};
  tilesDrawn_ = 0;
  chunksComplete_ = true;
  chunkRequests_.clear();
  planned_.clear();
  inChunks_.clear();
  choices_.clear();
  PlanWorld();
  if (!fullResolution_) FitQuadBudget(choices_, kFrameQuadBudget);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);  // uploads above bind their own
  DrawInDepthRanges(frustum);
  EvictMeshes();
  if (chunkService_) {
    chunkService_->Request(std::move(chunkRequests_));
    chunkRequests_.clear();
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHTING);

  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(glm::value_ptr(frame_.projection));
  glMatrixMode(GL_MODELVIEW);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  DrawLabels();
  DrawMeasure();
  DrawMarker();
  DrawScale();
  DrawExaggeration();
}

void WorldView::SetMeasure(std::vector<glm::vec3> line) {
  measure_ = std::move(line);
  update();
}

void WorldView::SetMarker(std::optional<glm::vec3> at) {
  marker_ = at;
  update();
}

// Each planned square or chunk whose box the view sees, in the depth ranges their boxes ask for,
// farthest first: each range with its own near and far planes, the depth buffer cleared between
// them. One that spans the split is drawn in both, cut by their planes.
void WorldView::DrawInDepthRanges(const Frustum& frustum) {
  std::vector<std::optional<DepthSpan>> spans;
  std::vector<DepthItem> items;
  for (std::size_t k = 0; k < planned_.size(); ++k) {
    spans.push_back(BoxDepths(frame_, planned_[k].low, planned_[k].high));
    if (spans.back()) items.push_back({*spans.back(), choices_[k].quads[choices_[k].level]});
  }
  std::vector<bool> drawn(planned_.size(), false);
  const std::vector<DepthRange> ranges = DepthRanges(items);
  for (const DepthRange& range : ranges) {
    if (&range != &ranges.front()) glClear(GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(glm::value_ptr(RangeProjection(frustum, range)));
    glMatrixMode(GL_MODELVIEW);
    for (std::size_t k = 0; k < planned_.size(); ++k) {
      const std::optional<DepthSpan>& span = spans[k];
      if (!span || span->farthest < range.nearPlane || span->nearest > range.farPlane) continue;
      DrawPlanned(k, !drawn[k]);
      drawn[k] = true;
    }
    glDisable(GL_LIGHTING);
    DrawBroken();
    DrawBorders();
    glEnable(GL_LIGHTING);
  }
}

void WorldView::SetFullResolution(bool on) {
  fullResolution_ = on;
  update();
}

void WorldView::SetGroundOnly(bool on) {
  groundOnly_ = on;
  update();
}

void WorldView::SetLevelTint(bool on) {
  levelTint_ = on;
  update();
}

ChunkService::Tally WorldView::TakeChunkTally() {
  return chunkService_ ? chunkService_->TakeTally() : ChunkService::Tally{};
}

// Each square is lit as the region view lights its region: by a light kLightHeight above the
// square's centre in the region view's scene (whose z is height - minHeight), so that a square
// looks as the region view draws it. Called with the square's frame current.
void WorldView::LightAbove(const WorldSquare& square) const {
  const GLfloat position[] = {0, 0, kLightHeight + square.minHeight, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
}
