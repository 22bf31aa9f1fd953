// Buffer objects (OpenGL 1.5) and glUseProgram are called directly; libGL exports them.
#define GL_GLEXT_PROTOTYPES

#include "scene/world_view.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

#include <GL/gl.h>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTimer>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "scene/drawn_vertex.h"
#include "scene/world_labels.h"
#include "scene/world_lod.h"
#include "scene/world_projection.h"
#include "world/coarse_mesh.h"
#include "world/lod_selection.h"

namespace {

constexpr float kSilver = 0.752941f;
constexpr GLfloat kBlack[] = {0, 0, 0, 1};
constexpr GLfloat kBorderGrey[] = {0.376f, 0.376f, 0.376f};
constexpr GLfloat kRed[] = {0.9f, 0, 0};
constexpr int kLabelMargin = 4;  // pixels of square beside its label, at the least
// Uploaded chunks kept: some 30 chunks at full resolution with their water, about two frames'
// worth of the quad budget.
constexpr std::size_t kChunkBytes = 12u << 20;
// Full grids kept for building chunks (1.3 MB each): the nearest chunks, built first, lie in a
// few regions at a time.
constexpr std::size_t kChunkGrids = 2;
// The quads a frame draws at most, about one and a quarter regions': squares and chunks are
// coarsened, those whose quads show smallest on screen first, until they fit (or all are at
// their coarsest).
constexpr long long kFrameQuadBudget = 81920;
// A chunk is drawn at the coarsest level whose error shows at most this many pixels tall, or
// whose quads show at most kMostQuadPixels wide if that is coarser: the worlds' errors are
// often hundreds of units (cliffs), which alone would ask for every block out to the horizon.
constexpr double kChunkTolerancePixels = 1;
constexpr int kChunkPollMilliseconds = 15;

// The box of chunk `chunk` in its region's frame from z lowZ to highZ, until one of its levels is
// built.
void ChunkPlaceBox(int chunk, double halfSide, double lowZ, double highZ, glm::dvec3& low,
                   glm::dvec3& high) {
  const ChunkPlace place = PlaceOfChunk(chunk);
  const double side = kChunkBlocks * kBlockSize, block = kBlockSize;
  low = {-halfSide + place.firstX * block, halfSide - place.firstY * block - side, lowZ};
  high = {low.x + side, low.y + side, highZ};
}

// A chunk's levels: quad sides, and its quads, ground and skirts, and water by the share.
LodChoice ChunkChoice(double distance, double waterShare) {
  LodChoice choice;
  choice.distance = distance;
  choice.levels = kChunkLevels;
  for (int level = 0; level < kChunkLevels; ++level) {
    const long long perSide = kChunkBlocks / ChunkStep(level);
    const auto l = static_cast<std::size_t>(level);
    choice.quadSide[l] = ChunkStep(level) * kBlockSize;
    choice.quads[l] =
        std::llround(static_cast<double>(perSide * perSide + 4 * perSide) * (1 + waterShare));
  }
  return choice;
}

// The place of a square in the world's grid of squares. Centres stand on whole or half multiples
// of the side (a world an even number of squares across has its centre on a border), so they
// are rounded one way, never away from zero.
std::pair<long long, long long> GridPlace(const WorldSquare& square) {
  const double side = 2.0 * square.halfSide;
  return {static_cast<long long>(std::floor(square.offset.x / side + 0.5)),
          static_cast<long long>(std::floor(square.offset.y / side + 0.5))};
}

// `indices` into the element buffer `name`, made first if there is none.
void UploadIndexBuffer(unsigned& name, std::span<const std::uint16_t> indices) {
  if (!name) glGenBuffers(1, &name);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size_bytes()),
               indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The square's corners at height 0 in the world frame, counter-clockwise from above.
std::array<glm::dvec3, 4> Corners(const WorldSquare& s) {
  const double h = s.halfSide;
  return {s.offset + glm::dvec3(-h, -h, 0), s.offset + glm::dvec3(h, -h, 0),
          s.offset + glm::dvec3(h, h, 0), s.offset + glm::dvec3(-h, h, 0)};
}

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
  setFixedSize(kSize, kSize);
  pivot_ = &cameraRoot_->AddChild(std::make_unique<DummyCube>("pivot"));
  camera_ = &pivot_->AddChild(std::make_unique<Camera>("camWorld"));
  camera_->Target = pivot_;
  camera_->SetPose({0, 1, 0}, {0, 0, 1});
  cameraRoot_->SetRedrawRequest([this] { update(); });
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
  // Uploaded now, so that its arrays are gone before the next square arrives.
  if (CanDraw()) {
    makeCurrent();
    Upload(shown);
    doneCurrent();
  }
  update();
}

void WorldView::MoveSquare(int key, const glm::dvec3& offset) {
  const auto found = squares_.find(key);
  if (found == squares_.end()) return;
  found->second.square.offset = offset;
  update();
}

void WorldView::RemoveSquare(int key) {
  const auto found = squares_.find(key);
  if (found == squares_.end()) return;
  if (isValid() && found->second.uploaded) {
    makeCurrent();
    Release(found->second);
    doneCurrent();
  }
  squares_.erase(found);
  update();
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
    ReleaseChunks();
    doneCurrent();
  }
  uploadedChunks_.clear();
  chunkCache_.Clear();
  squares_.clear();
  // The world's blocks below the heap's mmap threshold, much of them freed on the loading and
  // chunk threads, leave free pages among the live ones in the heaps: give them back.
  malloc_trim(0);
  update();
}

FrameTransforms WorldView::NextFrame() const {
  return ComputeWorldFrameTransforms(*camera_, width(), height());
}

void WorldView::SetLattice(int n, float step) {
  latticeSide_ = n;
  latticeStep_ = step;
  levels_.clear();
  indices_.clear();
  for (const int stride : kLatticeStrides) {
    if ((n - 1) % stride != 0) continue;
    const std::vector<std::uint16_t> level = LatticeTriangles(n, stride);
    // The skirts' vertices follow the lattice's in a square's buffer.
    std::vector<std::uint16_t> skirts = SkirtTriangles(n, stride);
    for (std::uint16_t& index : skirts)
      index = static_cast<std::uint16_t>(index + n * n);
    levels_.push_back({stride, indices_.size(), static_cast<int>(level.size() / 3),
                       indices_.size() + level.size(), static_cast<int>(skirts.size() / 3)});
    indices_.insert(indices_.end(), level.begin(), level.end());
    indices_.insert(indices_.end(), skirts.begin(), skirts.end());
  }
  if (CanDraw()) {
    makeCurrent();
    UploadIndexBuffer(indexBuffer_, indices_);
    doneCurrent();
  }
  update();
}

void WorldView::Upload(Shown& shown) {
  WorldSquare& square = shown.square;
  const bool whole = !levels_.empty() && square.triangles >= levels_.front().triangles;
  std::vector<std::uint16_t> water;
  shown.levels.clear();
  for (std::size_t l = 0; l < levels_.size() && (l == 0 || whole); ++l) {
    const Level& level = levels_[l];
    const int triangles = l == 0 ? square.triangles : level.triangles;
    WaterRange range{water.size(), 0};
    if (!square.water.empty()) {
      const std::vector<std::uint16_t> showing = WaterShowing(
          std::span(indices_).subspan(level.firstIndex, 3 * static_cast<std::size_t>(triangles)),
          square.ground, square.water);
      range.triangles = static_cast<int>(showing.size() / 3);
      water.insert(water.end(), showing.begin(), showing.end());
    }
    shown.levels.push_back(range);
  }
  // A whole square's buffer has room for its skirts, of no height until they are hung.
  if (whole) {
    shown.sides = LatticeSides(square.ground, latticeSide_);
    const std::vector<TMeshVertex> skirt = SkirtVertices(shown.sides, latticeSide_, {});
    square.ground.insert(square.ground.end(), skirt.begin(), skirt.end());
  }
  shown.ground = UploadVertices(std::exchange(square.ground, {}));
  std::vector<TMeshVertex> waterVertices = std::exchange(square.water, {});
  if (!water.empty()) {
    shown.water = UploadVertices(waterVertices);
    UploadIndexBuffer(shown.waterIndices, water);
  }
  shown.uploaded = true;
}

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

// Skirts hang on the sides that border another square with ground (FloorsOf).
void WorldView::HangSkirts(Shown& shown) {
  std::vector<DrawnVertex> packed;
  for (const TMeshVertex& vertex :
       SkirtVertices(std::exchange(shown.sides, {}), latticeSide_, FloorsOf(shown.square)))
    packed.push_back(Pack(vertex));
  glBindBuffer(GL_ARRAY_BUFFER, shown.ground.name);
  glBufferSubData(GL_ARRAY_BUFFER,
                  static_cast<GLintptr>(latticeSide_ * latticeSide_ * sizeof(DrawnVertex)),
                  static_cast<GLsizeiptr>(packed.size() * sizeof(DrawnVertex)), packed.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  shown.skirted = true;
}

void WorldView::Release(Shown& shown) {
  shown.skirted = false;
  Free(shown.ground);
  Free(shown.water);
  shown.levels.clear();
  if (shown.waterIndices) glDeleteBuffers(1, &shown.waterIndices);
  shown.waterIndices = 0;
  shown.uploaded = false;
}

void WorldView::ReleaseGl() {
  for (auto& [key, shown] : squares_)
    Release(shown);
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
  for (auto& [key, shown] : squares_) {
    if (!shown.uploaded) Upload(shown);
  }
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
  const Frustum frustum = WorldFrustum(*camera_, width(), height());
  pixelsPerUnitAtOne_ =
      PixelsPerUnitAtOne(height(), (frustum.top - frustum.bottom) / 2, frustum.nearPlane);
  quadsDrawn_ = 0;
  chunksDrawn_ = {};
  chunksComplete_ = true;
  chunkRequests_.clear();
  planned_.clear();
  choices_.clear();
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  for (auto& [key, shown] : squares_) {
    if (shown.levels.empty()) continue;
    if (chunkService_ && !shown.sides.empty()) HangSkirts(shown);
    const WorldSquare& s = shown.square;
    const glm::dvec3 half(s.halfSide, s.halfSide, 0);
    if (OutsideView(s.offset - half + glm::dvec3(0, 0, std::min(s.lowestBlockZ, worldFloor_)),
                    s.offset + half + glm::dvec3(0, 0, s.highestBlockZ))) {
      continue;
    }
    if (DrawnInChunks(shown)) {
      PlanChunks(shown);
    } else {
      PlanSquare(shown);
    }
  }
  if (!fullResolution_) FitQuadBudget(choices_, kFrameQuadBudget);
  for (std::size_t k = 0; k < planned_.size(); ++k)
    DrawPlanned(k);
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

  DrawMarks();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  DrawLabels();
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

void WorldView::EnableChunks() {
  worldFloor_ = 0;
  land_.clear();
  for (const auto& [key, shown] : squares_) {
    worldFloor_ = std::min(worldFloor_, shown.square.lowestBlockZ);
    if (shown.square.triangles > 0) land_[GridPlace(shown.square)] = shown.square.lowestBlockZ;
  }
  if (!chunkService_) chunkService_ = std::make_unique<ChunkService>(0, kChunkGrids);
  chunkPoll_->start();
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

// A square that holds every quad and has a file is drawn chunk by chunk where its coarsest
// chunks' quads would show wider than kMostQuadPixels at its nearest point (so that some chunk
// may be drawn finer than the coarse mesh), or everywhere at full resolution.
bool WorldView::DrawnInChunks(const Shown& shown) const {
  const WorldSquare& square = shown.square;
  if (!chunkService_ || square.path.empty() || square.triangles < levels_.front().triangles)
    return false;
  return fullResolution_ || ShowsWider(ChunkStep(kCoarsestChunkLevel) * kBlockSize, Nearest(shown));
}

// Whether quads `quadSide` units wide show wider than kMostQuadPixels `distance` units away.
bool WorldView::ShowsWider(double quadSide, double distance) const {
  return quadSide * pixelsPerUnitAtOne_ > kMostQuadPixels * distance;
}

// The distance from the camera to the square's box, ground and water.
double WorldView::Nearest(const Shown& shown) const {
  const WorldSquare& square = shown.square;
  const glm::dvec3 half(square.halfSide, square.halfSide, 0);
  return DistanceToBox(frame_.cameraPosition,
                       square.offset - half + glm::dvec3(0, 0, square.lowestZ),
                       square.offset + half + glm::dvec3(0, 0, square.highestZ));
}

bool WorldView::OutsideView(const glm::dvec3& low, const glm::dvec3& high) const {
  return BoxOutsideView(clip_, low, high);
}

// A square drawn whole, as its coarse mesh at levels_[level]'s stride.
void WorldView::DrawSquare(const Shown& shown, std::size_t level) {
  const WorldSquare& square = shown.square;
  const int triangles = level == 0 ? square.triangles : levels_[level].triangles;
  Tint(kChunkLevels);
  DrawTriangles(shown.ground, levels_[level].firstIndex, triangles);
  quadsDrawn_ += triangles / 2;
  if (shown.skirted) {
    DrawTriangles(shown.ground, levels_[level].firstSkirtIndex, levels_[level].skirtTriangles);
    quadsDrawn_ += levels_[level].skirtTriangles / 2;
  }
  if (const WaterRange& water = shown.levels[level]; water.triangles > 0 && !groundOnly_) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shown.waterIndices);
    DrawTriangles(shown.water, water.first, water.triangles);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    quadsDrawn_ += water.triangles / 2;
  }
}

// A square drawn whole, at the stride LevelFor picks and any coarser one (only the finest for a
// square held in part).
void WorldView::PlanSquare(const Shown& shown) {
  LodChoice choice;
  choice.distance = Nearest(shown);
  choice.level = static_cast<int>(std::min(LevelFor(shown), shown.levels.size() - 1));
  choice.levels = static_cast<int>(shown.levels.size());
  for (std::size_t l = 0; l < shown.levels.size(); ++l) {
    const Level& level = levels_[l];
    choice.quadSide[l] = level.stride * static_cast<double>(latticeStep_);
    choice.quads[l] = (l == 0 ? shown.square.triangles : level.triangles) / 2 +
                      (shown.skirted ? level.skirtTriangles / 2 : 0) +
                      (groundOnly_ ? 0 : shown.levels[l].triangles / 2);
  }
  planned_.push_back({&shown, kWholeSquare, false});
  choices_.push_back(choice);
}

// Each chunk of the square in the view, with the level its error and its quads' size on screen
// ask for: the coarsest until one of its levels is built and tells its errors.
void WorldView::PlanChunks(const Shown& shown) {
  const WorldSquare& square = shown.square;
  const glm::dvec3 eye = frame_.cameraPosition - square.offset;
  for (int chunk = 0; chunk < kChunksPerRegion; ++chunk) {
    glm::dvec3 low, high;
    ChunkPlaceBox(chunk, square.halfSide, square.lowestBlockZ, square.highestBlockZ, low, high);
    const auto info = chunkInfo_.find({square.path, chunk});
    const bool known = info != chunkInfo_.end();
    if (known && !info->second.unreadable) {
      low = info->second.low;
      high = info->second.high;
    }
    // Skirts hang below the surface, down to the floor at the most.
    if (OutsideView(square.offset + glm::dvec3(low.x, low.y, std::min(low.z, double(worldFloor_))),
                    square.offset + high)) {
      continue;
    }
    LodChoice choice = ChunkChoice(DistanceToBox(eye, low, high),
                                   known && !groundOnly_ ? info->second.waterShare : 0);
    choice.level = fullResolution_ ? 0 : kCoarsestChunkLevel;
    if (known && !info->second.unreadable && !fullResolution_) {
      int byQuads = kCoarsestChunkLevel;
      while (byQuads > 0 && ShowsWider(ChunkStep(byQuads) * kBlockSize, choice.distance))
        --byQuads;
      choice.level = std::max(SelectLevel(info->second.errors, choice.distance, pixelsPerUnitAtOne_,
                                          kChunkTolerancePixels),
                              byQuads);
    }
    planned_.push_back({&shown, chunk, known && info->second.unreadable});
    choices_.push_back(choice);
  }
}

// A planned square at its level. A planned chunk at its level if built, else requested and drawn
// meanwhile at another level that is built, coarser ones first, or as its part of the coarse
// mesh.
void WorldView::DrawPlanned(std::size_t k) {
  const Planned& planned = planned_[k];
  const LodChoice& choice = choices_[k];
  const WorldSquare& square = planned.shown->square;
  glPushMatrix();
  glTranslated(square.offset.x, square.offset.y, square.offset.z);
  LightAbove(square);
  if (planned.chunk == kWholeSquare) {
    DrawSquare(*planned.shown, static_cast<std::size_t>(choice.level));
  } else if (planned.coarse) {
    DrawCoarsePart(*planned.shown, planned.chunk);
  } else if (!DrawChunk({square.path, planned.chunk, choice.level})) {
    chunksComplete_ = false;
    chunkRequests_.push_back({{square.path, planned.chunk, choice.level},
                              choice.distance,
                              FloorsOf(square),
                              square.identity});
    bool drawn = false;
    for (int other = choice.level + 1; other < kChunkLevels && !drawn; ++other)
      drawn = DrawChunk({square.path, planned.chunk, other});
    for (int other = choice.level - 1; other >= 0 && !drawn; --other)
      drawn = DrawChunk({square.path, planned.chunk, other});
    if (!drawn) DrawCoarsePart(*planned.shown, planned.chunk);
  }
  glPopMatrix();
}

// On each side of the square that another square with ground borders, the lower of the two
// squares' lowest blocks: neither edge dips below it.
BorderFloors WorldView::FloorsOf(const WorldSquare& square) const {
  const auto [x, y] = GridPlace(square);
  const auto floorBeside = [&](long long dx, long long dy) -> std::optional<float> {
    const auto neighbour = land_.find({x + dx, y + dy});
    if (neighbour == land_.end()) return std::nullopt;
    return std::min(square.lowestBlockZ, neighbour->second);
  };
  // Lattice line 0 across x lies at the square's smallest x, line 0 across y at its largest y.
  return {floorBeside(-1, 0), floorBeside(1, 0), floorBeside(0, 1), floorBeside(0, -1)};
}

bool WorldView::DrawChunk(const ChunkId& id) {
  const auto found = uploadedChunks_.find(id);
  if (found == uploadedChunks_.end()) return false;
  chunkCache_.Use(id);
  const UploadedChunk& chunk = found->second;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);
  Tint(id.level);
  DrawTriangles(chunk.ground, 0, 2 * chunk.ground.vertices / 4);
  quadsDrawn_ += chunk.ground.vertices / 4;
  if (!groundOnly_) {
    DrawTriangles(chunk.water, 0, 2 * chunk.water.vertices / 4);
    quadsDrawn_ += chunk.water.vertices / 4;
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  ++chunksDrawn_[static_cast<std::size_t>(id.level)];
  return true;
}

// The coarse quads under chunk `chunk`: 16 x 16 of the lattice's, a run of 16 per lattice row.
void WorldView::DrawCoarsePart(const Shown& shown, int chunk) {
  constexpr int kPart = kChunkBlocks / kCoarseStep;
  const ChunkPlace place = PlaceOfChunk(chunk);
  const int firstA = place.firstX / kCoarseStep, firstB = place.firstY / kCoarseStep;
  const bool water = shown.water.vertices > 0 && !groundOnly_;
  Tint(kChunkLevels);
  for (int a = firstA; a < firstA + kPart; ++a) {
    const std::size_t first =
        levels_.front().firstIndex + 6 * static_cast<std::size_t>(a * kCoarseQuadsPerSide + firstB);
    DrawTriangles(shown.ground, first, 2 * kPart);
    if (water) DrawTriangles(shown.water, first, 2 * kPart);
    quadsDrawn_ += (water ? 2 : 1) * kPart;
  }
}

void WorldView::PollChunks() {
  if (!chunkService_ || !CanDraw()) return;
  std::vector<BuiltChunk> built = chunkService_->TakeBuilt();
  if (built.empty()) return;
  makeCurrent();
  for (BuiltChunk& chunk : built) {
    const ChunkMesh* mesh = chunk.mesh.get();
    const bool unreadable = !mesh || mesh->ground.empty();
    ChunkInfo& info = chunkInfo_[{chunk.id.path, chunk.id.chunk}];
    info.unreadable = unreadable;
    if (chunk.changed) emit fileChanged(chunk.id.path);
    if (unreadable) continue;
    info.errors = mesh->errors;
    info.low = mesh->low;
    info.high = mesh->high;
    UploadChunk(chunk.id, *mesh);
    const UploadedChunk& uploaded = uploadedChunks_[chunk.id];
    info.waterShare = static_cast<double>(uploaded.water.vertices) / uploaded.ground.vertices;
    const auto bytes =
        static_cast<std::size_t>(uploaded.ground.vertices + uploaded.water.vertices) *
        sizeof(DrawnVertex);
    for (const ChunkId& dropped : chunkCache_.Put(chunk.id, bytes)) {
      const auto found = uploadedChunks_.find(dropped);
      Free(found->second.ground);
      Free(found->second.water);
      uploadedChunks_.erase(found);
    }
  }
  doneCurrent();
  update();
}

// The ground whole; of the water only the quads where it stands at or above the ground at some
// corner (the same quads of both meshes share vertex indices), as the coarse squares draw it:
// elsewhere it lies under the ground, and a water skirt would cover the ground's where they meet.
void WorldView::UploadChunk(const ChunkId& id, const ChunkMesh& mesh) {
  UploadedChunk& chunk = uploadedChunks_[id];
  Free(chunk.ground);
  Free(chunk.water);
  std::vector<TMeshVertex> water;
  for (std::size_t first = 0; first + 4 <= mesh.water.size(); first += 4) {
    bool above = false;
    for (std::size_t k = first; k < first + 4; ++k)
      above = above || mesh.water[k].z >= mesh.ground[k].z;
    if (above)
      water.insert(water.end(), mesh.water.begin() + first, mesh.water.begin() + first + 4);
  }
  EnsureQuadIndices(static_cast<int>(mesh.ground.size() / 4));
  chunk.ground = UploadVertices(mesh.ground);
  chunk.water = UploadVertices(water);
}

void WorldView::ReleaseChunks() {
  for (auto& [id, chunk] : uploadedChunks_) {
    Free(chunk.ground);
    Free(chunk.water);
  }
  uploadedChunks_.clear();
  chunkCache_.Clear();
}

void WorldView::Free(Buffer& buffer) {
  if (buffer.name) glDeleteBuffers(1, &buffer.name);
  buffer = {};
}

void WorldView::EnsureQuadIndices(int quads) {
  if (quads <= quadIndexQuads_) return;
  std::vector<std::uint16_t> indices;
  indices.reserve(6 * static_cast<std::size_t>(quads));
  for (int quad = 0; quad < quads; ++quad) {
    const auto a = static_cast<std::uint16_t>(4 * quad);
    for (const int corner : {0, 1, 2, 0, 2, 3})
      indices.push_back(static_cast<std::uint16_t>(a + corner));
  }
  UploadIndexBuffer(quadIndices_, indices);
  quadIndexQuads_ = quads;
}

// A square that holds every quad is drawn at the stride its nearest point needs; one that
// holds part of them (a short file) at the finest.
std::size_t WorldView::LevelFor(const Shown& shown) const {
  if (levels_.empty() || shown.square.triangles < levels_.front().triangles) return 0;
  const int stride =
      LatticeStride(latticeStep_, std::max(Nearest(shown), 1.0), height(), latticeSide_);
  for (std::size_t level = 0; level < levels_.size(); ++level) {
    if (levels_[level].stride == stride) return level;
  }
  return 0;
}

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

void WorldView::Tint(int level) const {
  static constexpr GLfloat kTints[kChunkLevels + 1][3] = {
      {0.2f, 0.75f, 0.2f}, {0.85f, 0.8f, 0.2f}, {0.85f, 0.3f, 0.2f}, {0.3f, 0.45f, 0.85f}};
  if (levelTint_) glColor3fv(kTints[level]);
}

// Broken files as red squares at height 0 (behind what stands higher), then every border over
// everything as thin lines: red for a file read with messages, grey otherwise.
void WorldView::DrawMarks() const {
  glColor3fv(kRed);
  glBegin(GL_QUADS);
  for (const auto& [key, shown] : squares_) {
    const WorldSquare& s = shown.square;
    if (s.mark != WorldSquare::Mark::Broken) continue;
    for (const glm::dvec3& corner : Corners(s))
      glVertex3dv(glm::value_ptr(corner));
  }
  glEnd();
  glDisable(GL_DEPTH_TEST);
  glLineWidth(1);
  for (const bool red : {false, true}) {
    glColor3fv(red ? kRed : kBorderGrey);
    glBegin(GL_LINES);
    for (const auto& [key, shown] : squares_) {
      const WorldSquare& s = shown.square;
      if ((s.mark == WorldSquare::Mark::Messages) != red) continue;
      const std::array<glm::dvec3, 4> corners = Corners(s);
      for (std::size_t k = 0; k < corners.size(); ++k) {
        glVertex3dv(glm::value_ptr(corners[k]));
        glVertex3dv(glm::value_ptr(corners[(k + 1) % corners.size()]));
      }
    }
    glEnd();
  }
  glEnable(GL_DEPTH_TEST);
}

void WorldView::DrawLabels() {
  QPainter painter(this);
  QFont font = painter.font();
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  for (const auto& [key, shown] : squares_) {
    const WorldSquare& s = shown.square;
    if (s.label.empty()) continue;
    const QString text = QString::fromStdString(s.label);
    QRect box = metrics.boundingRect(text).adjusted(-2, -1, 2, 1);
    const std::optional<glm::dvec2> at =
        LabelPlace(frame_, s.offset.x - s.halfSide, s.offset.y - s.halfSide,
                   s.offset.x + s.halfSide, s.offset.y + s.halfSide, 0, box.width() + kLabelMargin);
    if (!at) continue;
    box.moveCenter(QPoint(static_cast<int>(at->x), static_cast<int>(at->y)));
    painter.fillRect(box, QColor(24, 24, 24));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
  }
}
