#pragma once
// The world view: a QOpenGLWidget drawing the squares of a world with depth testing, each lit
// as the region view lights its region, each square's border as thin lines and its label where
// readable. The orbit camera turns about a pivot (the world frame's origin at home), which it
// looks at. It draws only when asked; a square's meshes are made from its region's summary and
// uploaded when a frame draws it, and kept while they fit a budget of bytes, those drawn least
// recently released first.
// A frame is drawn in one or two depth ranges (scene/world_projection.h), so that depth stays
// precise from the ground under a low camera out to the horizon.
//
// Near the camera, squares with a file are drawn in chunks (world/chunk_mesh.h) built by worker
// threads and polled by a timer, so that drawing never waits for them: each chunk at the level
// its error and its quads' size on screen allow, its part of the coarse mesh until the chunk
// arrives. What the view cannot see is left out, and squares and chunks are coarsened until the
// frame keeps to a budget of quads.
//
// The class is defined over several files: world_view.cpp (its life, the squares shown and the
// frame), world_view_squares.cpp (squares drawn whole), world_view_tiles.cpp (far squares drawn
// merged), world_view_chunks.cpp (squares drawn in chunks), world_view_culling.cpp (what the view
// can see, and how near), world_view_labels.cpp (borders and labels) and world_view_uploads.cpp
// (GL buffers).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QRect>

#include "scene/gl_view.h"

#include "scene/projection.h"
#include "scene/scene.h"
#include "scene/world_square.h"
#include "world/chunk_cache.h"
#include "world/chunk_service.h"
#include "world/coarse_mesh.h"
#include "world/lod_selection.h"
#include "world/merged_tile.h"
#include "world/world_ray.h"

class QTimer;

class WorldView : public GlView {
  Q_OBJECT

 public:
  // The view starts as the region view, kSize square, and takes the room its window gives it;
  // pictures of it are kSize square unless a size is given.
  static constexpr int kSize = 500;  // logical pixels
  static constexpr int kSmallest = 200;
  // The squares' and tiles' meshes kept uploaded: those not drawn for longest go first. About 32
  // squares of 250 KB; a frame draws fewer whole (the rest are far, drawn merged, or near, in
  // chunks), and what a frame draws is kept whatever it takes.
  static constexpr std::size_t kMeshBytes = 8u << 20;
  // Uploaded chunks kept: some 30 chunks at full resolution with their water, about two frames'
  // worth of the quad budget.
  static constexpr std::size_t kChunkBytes = 12u << 20;
  // Full grids kept for building chunks (1.3 MB each): the nearest chunks, built first, lie in a
  // few regions at a time.
  static constexpr std::size_t kChunkGrids = 2;

  explicit WorldView(QWidget* parent = nullptr);
  ~WorldView() override;

  // The orbit camera; its position is relative to the pivot, which it looks at.
  Camera& OrbitCamera() { return *camera_; }
  DummyCube& Pivot() { return *pivot_; }

  // Every square's vertices stand on an n x n lattice (vertex (a, b) at a * n + b), `step` units
  // apart; a square draws the first WorldSquare::triangles of LatticeTriangles(n, 1), and a far
  // one that holds them all draws a coarser lattice (world_lod.h).
  void SetLattice(int n, float step);
  // Shows `square` under `key`, in place of what the key showed before.
  void ShowSquare(int key, WorldSquare square);
  // Moves the square shown under `key` (the world's frame changed).
  void MoveSquare(int key, const glm::dvec3& offset);
  void RemoveSquare(int key);
  void Clear();
  int Squares() const { return static_cast<int>(squares_.size()); }

  // From now on draws the squares that have a path in chunks near the camera, and hangs skirts
  // along the sides squares share (WorldSquare::lowestBlockZ), so that no level or neighbour
  // shows a gap. Called once every square of the world is shown: the neighbours must be known.
  void EnableChunks();
  // For checks and pictures of the levels: every square with a file drawn in chunks at full
  // resolution, wherever the camera is; the water left out; each chunk in one colour by its
  // level (level 0 green, 1 yellow, 2 red), coarse squares and parts blue, merged tiles purple
  // and pink (kLevelTints).
  void SetFullResolution(bool on);
  void SetGroundOnly(bool on);
  void SetLevelTint(bool on);
  // The quads the last frame drew, ground and water (a coarse quad is two triangles; chunks
  // count their skirts).
  long long QuadsDrawn() const { return quadsDrawn_; }
  // The tiles of merged squares the last frame drew.
  int TilesDrawn() const { return tilesDrawn_; }
  // The chunks the last frame drew, per level, finest first.
  const std::array<int, kChunkLevels>& ChunksDrawn() const { return chunksDrawn_; }
  // The last frame drew every chunk it wanted at the level it wanted.
  bool ChunksComplete() const { return chunksComplete_; }

  // The squares the last frame drew in chunks, each chunk with the level it was drawn at.
  const std::vector<SquareInChunks>& SquaresInChunks() const { return inChunks_; }
  // The chunk service's tally since the last call (none before chunks are enabled).
  ChunkService::Tally TakeChunkTally();

  // Heights drawn x k (kExaggerations): the camera and the pivot stand among the heights as
  // drawn; the frames, and what is cast, culled, marked or measured through them, keep true
  // heights (ExaggeratedFrame). A small label names k while it is above 1.
  void SetExaggeration(int k);
  int Exaggeration() const { return exaggeration_; }
  // The pivot at its true height, and the pivot put at a point of true height.
  glm::dvec3 TruePivot() const;
  void SetTruePivot(const glm::dvec3& at);

  // The transforms of the frame the camera gives now (the next frame's), and of the last frame.
  FrameTransforms NextFrame() const;
  const FrameTransforms& LastFrame() const { return frame_; }

  int Frames() const { return frames_; }
  QSize sizeHint() const override { return {kSize, kSize}; }

  // Whether the ground stands between two scene points: a label whose place the camera cannot
  // see past the ground is not drawn. None: no label is hidden so.
  void SetGroundBetween(std::function<bool(const glm::dvec3&, const glm::dvec3&)> between) {
    groundBetween_ = std::move(between);
  }
  // The labels the last frame drew, each with its box in view pixels.
  struct DrawnLabel {
    std::string text;
    QRect box;
  };
  const std::vector<DrawnLabel>& LabelsDrawn() const { return labelsDrawn_; }

  // A pin at a scene point, drawn over everything at the same size in pixels; none: no pin.
  void SetMarker(std::optional<glm::vec3> at);
  const std::optional<glm::vec3>& Marker() const { return marker_; }
  // A measurement's line over the ground, A first and B last, drawn over everything at the same
  // width in pixels; one point: A alone; none: nothing.
  void SetMeasure(std::vector<glm::vec3> line);

 signals:
  // A chunk of the square of `path` was not built: the file is no longer the one it was read
  // from. The square keeps drawing what was read.
  void fileChanged(const std::string& path);

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  struct Buffer {
    unsigned name = 0;
    int vertices = 0;
  };
  // Drawing every `stride`-th lattice line.
  struct Level {
    int stride = 1;
    std::size_t firstIndex = 0;  // its triangles in indices_
    int triangles = 0;
    std::size_t firstSkirtIndex = 0;  // its skirts' triangles in indices_
    int skirtTriangles = 0;
  };
  // The water's triangles at one level that can show, in the square's waterIndices: the rest
  // lie under the ground.
  struct WaterRange {
    std::size_t first = 0;
    int triangles = 0;
  };
  struct Shown {
    WorldSquare square;  // its meshes emptied once uploaded
    Buffer ground, water;
    // A square that holds every quad keeps its sides' vertices until its skirts are hung (in
    // its ground buffer, after the lattice), once chunks are drawn and the world's floor is
    // known.
    std::vector<TMeshVertex> sides;
    bool skirted = false;
    std::vector<WaterRange> levels;  // as levels_; only the finest for a square held in part
    unsigned waterIndices = 0;
    bool uploaded = false;
    std::size_t bytes = 0;  // of its GL buffers
    int lastDrawn = 0;      // the frame that last drew it
  };
  // Lattice steps along a chunk's side: the coarse quads of its stand-in.
  static constexpr int kPartSteps = kChunkBlocks / kCoarseStep;
  // A square drawn whole this frame, or one of its chunks.
  static constexpr int kWholeSquare = -1;
  // A tile of squares drawn merged (world/merged_tile.h), by its level L (2^L squares a side)
  // and its place among the tiles of that level.
  using Place = std::pair<long long, long long>;
  using TileKey = std::pair<int, Place>;
  struct Tile {
    Buffer vertices;
    unsigned indices = 0;
    std::vector<MergedTile::Level> levels;
    int level = 1;           // 2^level squares a side
    glm::dvec3 offset{0.0};  // of its centre
    int exaggeration = 1;    // its colours are lit for it
    bool stale = false;      // a square of it changed: built again before it is drawn
    std::size_t bytes = 0;
    int lastDrawn = 0;
  };
  // What the squares of a tile's place hold (level 0: a square's place).
  struct Node {
    float lowestZ = 0, highestZ = 0;            // drawn, ground and water
    float lowestBlockZ = 0, highestBlockZ = 0;  // of every block
  };
  struct Planned {
    const Shown* shown = nullptr;
    int chunk = kWholeSquare;
    bool coarse = false;  // its file could not be read again: its part of the coarse mesh
    glm::dvec3 low{0.0}, high{0.0};  // its box in the world frame, skirts included
    std::size_t square = 0;          // a chunk's square in inChunks_
    const Tile* tile = nullptr;      // a tile, drawn instead of any square
  };
  void Upload(Shown& shown);
  void HangSkirts(Shown& shown);
  Buffer UploadVertices(std::span<const TMeshVertex> vertices);
  std::size_t LevelFor(const Shown& shown) const;
  double Nearest(const Shown& shown) const;
  bool DrawnInChunks(const Shown& shown) const;
  bool ShowsWider(double quadSide, double distance) const;
  // The distance from the camera to the box (true heights) as drawn.
  double DrawnDistance(const glm::dvec3& low, const glm::dvec3& high) const;
  void LightAbove(const WorldSquare& square) const;
  bool OutsideView(const glm::dvec3& low, const glm::dvec3& high) const;
  void DrawTriangles(const Buffer& buffer, std::size_t firstIndex, int triangles) const;
  // The tint for chunks at `level` (kChunkLevels for coarse squares) while levels are tinted.
  void Tint(int level) const;
  void PlanSquare(const Shown& shown);
  void PlanShown(Shown& shown);
  // Squares far enough away merged into tiles, the rest as PlanShown plans them.
  void PlanWorld();
  void PlanNode(int level, const Place& place);
  void PlanTile(int level, const Place& place, const glm::dvec3& centre, const glm::dvec3& low,
                const glm::dvec3& high);
  void IndexSquares();
  void BuildTile(int level, const Place& place, Tile& tile);
  void DrawTile(const Tile& tile, int level, bool count);
  void StaleTiles(const WorldSquare& square);
  void Release(Tile& tile);
  void PlanChunks(const Shown& shown);
  // `count`: adds what it draws to the frame's figures.
  void DrawSquare(const Shown& shown, std::size_t level, bool count);
  void DrawInDepthRanges(const Frustum& frustum);
  void DrawPlanned(std::size_t k, bool first);
  bool DrawChunk(const ChunkId& id, bool count);
  void DrawCoarsePart(const Shown& shown, int chunk, bool count);
  BorderFloors FloorsOf(const WorldSquare& square) const;
  void PollChunks();
  void UploadChunk(const ChunkId& id, const ChunkMesh& mesh);
  void ReleaseChunks();
  static void Free(Buffer& buffer);
  // `indices` into the element buffer `name`, made first if there is none.
  static void UploadIndexBuffer(unsigned& name, std::span<const std::uint16_t> indices);
  void EnsureQuadIndices(int quads);
  void DrawBroken() const;
  void DrawBorders() const;
  void DrawLabels();
  void DrawMarker();
  void DrawScale();
  void DrawExaggeration();
  void DrawMeasure();
  void Release(Shown& shown);
  void EvictMeshes();
  void RedrawSoon();
  void ReleaseGl() override;

  std::unique_ptr<SceneObject> cameraRoot_;
  DummyCube* pivot_ = nullptr;
  Camera* camera_ = nullptr;
  std::map<int, Shown> squares_;
  int latticeSide_ = 0;
  float latticeStep_ = 0;
  std::vector<Level> levels_;           // finest first
  std::vector<std::uint16_t> indices_;  // every level's, one after another
  // Where in indices_ the stand-ins' skirts begin, part by part (PartSkirtTriangles), when the
  // lattice parts into chunks.
  std::optional<std::size_t> partSkirtsFirst_;
  unsigned indexBuffer_ = 0;  // indices_ uploaded
  // Per uploaded chunk: its ground and water, surface and skirts, drawn as independent quads.
  struct UploadedChunk {
    Buffer ground, water;
  };
  // What a chunk's first built level tells of it: its errors, its surface's box, and its
  // water quads drawn for each quad of ground (water under the ground is left out).
  struct ChunkInfo {
    ChunkErrors errors{};
    glm::dvec3 low{0.0}, high{0.0};
    double waterShare = 0;
    bool unreadable = false;  // its file could not be read: the coarse mesh stays
  };
  std::unique_ptr<ChunkService> chunkService_;
  ChunkCache chunkCache_;
  std::unordered_map<ChunkId, UploadedChunk, ChunkIdHash> uploadedChunks_;
  std::map<std::pair<std::string, int>, ChunkInfo> chunkInfo_;  // by path and chunk
  std::vector<ChunkRequest> chunkRequests_;                     // gathered while drawing a frame
  std::vector<Planned> planned_;                                // this frame's squares and chunks
  std::vector<SquareInChunks> inChunks_;                        // this frame's squares in chunks
  std::vector<LodChoice> choices_;                              // their levels, by planned_
  // The lowest block of each square with ground, by its place in the world.
  std::map<std::pair<long long, long long>, float> land_;  // from EnableChunks on
  float worldFloor_ = 0;  // the lowest block of the world: no skirt hangs lower
  bool fullResolution_ = false;
  bool groundOnly_ = false;
  bool levelTint_ = false;
  unsigned quadIndices_ = 0;  // (4k, 4k+1, 4k+2), (4k, 4k+2, 4k+3) for quad k
  int quadIndexQuads_ = 0;
  std::size_t meshBytes_ = 0;  // the squares' and tiles' GL buffers
  // The squares by their place, and what each level's places hold, finest first; rebuilt when
  // squares come, go or move.
  std::map<Place, std::vector<Shown*>> grid_;
  std::vector<std::map<Place, Node>> nodes_;
  bool gridChanged_ = true;
  std::map<TileKey, Tile> tiles_;
  QTimer* chunkPoll_ = nullptr;
  QTimer* redraw_ = nullptr;
  QElapsedTimer redrawAsked_;  // since the timer asked for the frame being drawn
  double pixelsPerUnitAtOne_ = 0;
  long long quadsDrawn_ = 0;
  std::array<int, kChunkLevels> chunksDrawn_{};
  int tilesDrawn_ = 0;
  bool chunksComplete_ = true;
  FrameTransforms frame_;
  glm::dmat4 clip_{1.0};  // frame_'s projection times its model-view
  int frames_ = 0;
  std::optional<glm::vec3> marker_;
  std::function<bool(const glm::dvec3&, const glm::dvec3&)> groundBetween_;
  std::vector<DrawnLabel> labelsDrawn_;
  std::vector<glm::vec3> measure_;
  int exaggeration_ = 1;
};
