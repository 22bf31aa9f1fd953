// Buffer objects (OpenGL 1.5) and glUseProgram are called directly; libGL exports them.
#define GL_GLEXT_PROTOTYPES

#include "scene/world_view.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <GL/gl.h>

#include "scene/drawn_vertex.h"
#include "scene/scene.h"
#include "scene/world_lod.h"

namespace {

// Tiles up to 2^kMostTileLevel squares a side; a larger world has several at the top.
constexpr int kMostTileLevel = 8;

// Rounds down for a positive b, where plain division rounds towards zero. FloorDiv(-1, 2) is -((1
// + 1) / 2) = -1; plain division gives 0 and would put the places -1, 0 and 1 under one parent.
long long FloorDiv(long long a, long long b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::pair<long long, long long> Parent(const std::pair<long long, long long>& place) {
  return {FloorDiv(place.first, 2), FloorDiv(place.second, 2)};
}

}  // namespace

// The squares by place, and every level's nodes up to one that holds them all (or the most).
void WorldView::IndexSquares() {
  // grid_ holds pointers into squares_, so a change to squares_ must set gridChanged_ before the
  // next plan.
  if (!gridChanged_) return;
  gridChanged_ = false;
  grid_.clear();
  nodes_.clear();
  const auto widen = [](Node& node, const Node& by) {
    node = {std::min(node.lowestZ, by.lowestZ), std::max(node.highestZ, by.highestZ),
            std::min(node.lowestBlockZ, by.lowestBlockZ),
            std::max(node.highestBlockZ, by.highestBlockZ)};
  };
  std::map<Place, Node> level;
  for (auto& [key, shown] : squares_) {
    const WorldSquare& s = shown.square;
    const Place place = GridPlace(s);
    grid_[place].push_back(&shown);
    const Node square{s.lowestZ, s.highestZ, s.lowestBlockZ, s.highestBlockZ};
    // A new entry is widened by itself, which changes nothing; a second square at the same place
    // widens the first one's ranges.
    widen(level.try_emplace(place, square).first->second, square);
  }
  // nodes_[0] holds the squares' own places and each later level halves them. Places -1 and 0 are
  // their own parents, so a world on both sides of zero never comes down to one node; there the
  // size check ends the loop, after level kMostTileLevel.
  while (!level.empty()) {
    nodes_.push_back(level);
    if (level.size() == 1 || nodes_.size() > kMostTileLevel) break;
    std::map<Place, Node> parents;
    for (const auto& [place, node] : level)
      widen(parents.try_emplace(Parent(place), node).first->second, node);
    level = std::move(parents);
  }
}

void WorldView::PlanWorld() {
  IndexSquares();
  // Full resolution passes over the tiles and plans each square by itself.
  if (fullResolution_ || nodes_.empty()) {
    for (auto& [key, shown] : squares_)
      PlanShown(shown);
    return;
  }
  const int top = static_cast<int>(nodes_.size()) - 1;
  for (const auto& [place, node] : nodes_[static_cast<std::size_t>(top)])
    PlanNode(top, place);
}

// A node whose lattice, merged, shows its quads no wider than kMostQuadPixels is drawn as one
// tile; a nearer one as its four quarters, down to the squares.
void WorldView::PlanNode(int level, const Place& place) {
  if (level == 0) {
    if (const auto found = grid_.find(place); found != grid_.end()) {
      for (Shown* shown : found->second)
        PlanShown(*shown);
    }
    return;
  }
  const auto found = nodes_[static_cast<std::size_t>(level)].find(place);
  // Quarters are asked for without looking whether they hold a square; an empty one ends here.
  if (found == nodes_[static_cast<std::size_t>(level)].end()) return;
  const Node& node = found->second;
  const int squares = 1 << level;
  // Square (x, y)'s centre stands at (x, y) * side plus the world's own offset, which any square
  // tells.
  const WorldSquare& any = grid_.begin()->second.front()->square;
  const Place anyPlace = grid_.begin()->first;
  const double side = 2.0 * any.halfSide;
  // Sides from the known square's centre to the node's centre, along one axis. At level 2, place 1
  // covers squares 4 to 7; from square 3 that is 4 - 3 + 1.5 = 2.5 sides. This needs all squares
  // to be of one size.
  const auto along = [&](long long first, long long from) {
    return static_cast<double>(first * squares - from) + (squares - 1) / 2.0;
  };
  const glm::dvec3 centre(any.offset.x + along(place.first, anyPlace.first) * side,
                          any.offset.y + along(place.second, anyPlace.second) * side, any.offset.z);
  const double half = squares * side / 2;
  const glm::dvec3 low(centre.x - half, centre.y - half, std::min(node.lowestBlockZ, worldFloor_));
  const glm::dvec3 high(centre.x + half, centre.y + half, node.highestBlockZ);
  // Returning here drops the node's quarters too, so the box has to hold all that they draw, down
  // to the world's floor.
  if (OutsideView(low, high)) return;
  const double nearest = DrawnDistance(glm::dvec3(low.x, low.y, node.lowestZ),
                                       glm::dvec3(high.x, high.y, node.highestZ));
  // Tests the tile's finest quads at its nearest point. If even they show too wide, no level of
  // this tile will do and the node is split.
  if (!ShowsWider(TileSide(squares) / (kTileVerticesPerSide - 1), nearest)) {
    PlanTile(level, place, centre, low, high);
    return;
  }
  // The inverse of Parent: place p has the quarters 2p and 2p + 1 on each axis, below zero too (-1
  // gives -2 and -1).
  for (const long long dx : {0, 1}) {
    for (const long long dy : {0, 1})
      PlanNode(level - 1, {2 * place.first + dx, 2 * place.second + dy});
  }
}

void WorldView::PlanTile(int level, const Place& place, const glm::dvec3& centre,
                         const glm::dvec3& low, const glm::dvec3& high) {
  // A tile asked for the first time is created empty here, and its empty levels cause it to be
  // built. Building uploads buffers, so planning needs the GL context current.
  Tile& tile = tiles_[{level, place}];
  if (tile.levels.empty() || tile.stale || tile.exaggeration != exaggeration_)
    BuildTile(level, place, tile);
  tile.offset = centre;
  tile.lastDrawn = frames_;
  const double spacing = TileSide(1 << level) / (kTileVerticesPerSide - 1);
  LodChoice choice;
  choice.distance = DrawnDistance(low, high);
  choice.levels = kTileLevels;
  for (int l = 0; l < kTileLevels; ++l) {
    const auto at = static_cast<std::size_t>(l);
    const MergedTile::Level& drawn = tile.levels[at];
    choice.quadSide[at] = spacing * kTileStrides[l];
    choice.quads[at] = (drawn.triangles - (groundOnly_ ? drawn.waterTriangles : 0)) / 2;
    // Later levels overwrite earlier ones, so the last level whose quads are narrow enough stays:
    // if 0 and 1 pass and 2 does not, level 1 is chosen.
    if (!ShowsWider(choice.quadSide[at], choice.distance)) choice.level = l;
  }
  Planned planned;
  // Points into tiles_, so the entry must stay until the plan has been drawn. planned_ and
  // choices_ each get one entry, here as in PlanSquare, which keeps their positions matched.
  planned.tile = &tile;
  planned.low = low;
  planned.high = high;
  planned_.push_back(planned);
  choices_.push_back(choice);
}

void WorldView::BuildTile(int level, const Place& place, Tile& tile) {
  // UploadVertices makes a new buffer each time, so the old one has to be freed first, and its
  // bytes taken off meshBytes_.
  Release(tile);
  const int m = 1 << level;
  TileSquares squares;
  squares.squaresPerSide = m;
  squares.squares.assign(static_cast<std::size_t>(m * m), nullptr);
  squares.exaggeration = exaggeration_;
  squares.lightHeight = kLightHeight;
  squares.ambient = kSceneAmbient[0];
  float lowest = std::numeric_limits<float>::infinity();
  for (int column = 0; column < m; ++column) {
    for (int row = 0; row < m; ++row) {
      // Rows run against world y: with m = 4 and place.second = 1, row 0 is y 7 and row 3 is y 4.
      // Places without a coarse mesh stay null.
      const Place at{place.first * m + column, place.second * m + m - 1 - row};
      const auto found = grid_.find(at);
      if (found == grid_.end()) continue;
      for (const Shown* shown : found->second) {
        if (!shown->square.coarse) continue;
        squares.squares[static_cast<std::size_t>(column * m + row)] = shown->square.coarse.get();
        lowest = std::min(lowest, shown->square.lowestBlockZ);
      }
    }
  }
  // Once chunks are drawn, skirts hang along each side another square with ground borders.
  if (chunkService_) {
    // The lowest ground among this tile and its m neighbours along one side, or nothing if no
    // neighbour is in land_. With lowest at -100 and neighbours at -50 and -300 it gives -300.
    const auto floorBeside = [&](long long x0, long long y0, long long dx, long long dy) {
      std::optional<float> floor;
      for (int k = 0; k < m; ++k) {
        const auto neighbour = land_.find({x0 + k * dx, y0 + k * dy});
        if (neighbour != land_.end())
          floor = std::min({floor.value_or(lowest), lowest, neighbour->second});
      }
      return floor;
    };
    const long long x0 = place.first * m, y0 = place.second * m;
    squares.floors.firstX = floorBeside(x0 - 1, y0, 0, 1);
    squares.floors.lastX = floorBeside(x0 + m, y0, 0, 1);
    // The first y side is the one beyond the highest y, as row 0 is the top row.
    squares.floors.firstY = floorBeside(x0, y0 + m, 1, 0);
    squares.floors.lastY = floorBeside(x0, y0 - 1, 1, 0);
  }
  const MergedTile merged = BuildMergedTile(squares);
  tile.vertices = UploadVertices(merged.vertices);
  UploadIndexBuffer(tile.indices, merged.indices);
  tile.levels = merged.levels;
  tile.level = level;
  tile.exaggeration = exaggeration_;
  tile.stale = false;
  // Counted at the packed vertex size; Release takes off exactly this amount.
  tile.bytes =
      merged.vertices.size() * sizeof(DrawnVertex) + merged.indices.size() * sizeof(std::uint16_t);
  meshBytes_ += tile.bytes;
}

// Its colours are lit already; with levels tinted, it is lit as a square at its centre would be.
void WorldView::DrawTile(const Tile& tile, int level, bool count) {
  const MergedTile::Level& drawn = tile.levels[static_cast<std::size_t>(level)];
  // Leaving out the water by a shorter count relies on its triangles being last in the level's
  // range.
  const int triangles = drawn.triangles - (groundOnly_ ? drawn.waterTriangles : 0);
  glPushMatrix();
  glTranslated(tile.offset.x, tile.offset.y, tile.offset.z);
  if (levelTint_) {
    const GLfloat position[] = {0, 0, kLightHeight, 1};
    // GL transforms the light's position by the current matrix, so this must follow the
    // translation to stand over the tile's centre.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    Tint(kTileTint + (tile.level + 1) % 2);
  } else {
    glDisable(GL_LIGHTING);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, tile.indices);
  DrawTriangles(tile.vertices, drawn.first, triangles);
  // DrawSquare expects the shared index buffer to be bound, so it is put back after the tile's
  // own.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glEnable(GL_LIGHTING);
  glPopMatrix();
  if (count) {
    quadsDrawn_ += triangles / 2;
    ++tilesDrawn_;
  }
}

// The tiles that hold the square's place are built again before they are drawn next.
void WorldView::StaleTiles(const WorldSquare& square) {
  Place place = GridPlace(square);
  // Goes through every possible level, not just those in nodes_, as tiles_ may keep tiles from a
  // larger index. Place (5, -3) marks (2, -2), (1, -1), then (0, -1) and so on.
  for (int level = 1; level <= kMostTileLevel; ++level) {
    place = Parent(place);
    if (const auto found = tiles_.find({level, place}); found != tiles_.end())
      found->second.stale = true;
  }
  gridChanged_ = true;
}

// Leaves levels filled, so PlanTile would still take the tile as built: build it again or drop it
// from tiles_ afterwards.
void WorldView::Release(Tile& tile) {
  meshBytes_ -= tile.bytes;
  tile.bytes = 0;
  Free(tile.vertices);
  if (tile.indices) glDeleteBuffers(1, &tile.indices);
  tile.indices = 0;
}
