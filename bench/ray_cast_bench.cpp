// bench-ray-cast [--step N]: the readout's cast of a line of sight onto the sample region's
// ground, timed cast by cast, through every N-th pixel (both ways) of the 500 x 500 view:
//   home view:  the orbit camera at home, looking down onto the region at 30 degrees;
//   walk views: the walker 100 units above the ground at the region's centre and corner,
//               looking 5 degrees below the horizon in eight headings, where lines of sight run
//               low across the whole region;
// against testing every quad of the ground on 200 lines of sight from the middle of the home view,
// in the same run. Goal: under 1 ms a cast, so a pointer move still draws at most one frame.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/ignore_reader_events.h"
#include "geodata/mesh_builder.h"
#include "geodata/reader.h"
#include "geodata/terrain_ray.h"
#include "navigation/orbit_camera.h"
#include "navigation/pointer_readout.h"
#include "navigation/walker.h"
#include "scene/projection.h"
#include "tools/sample_region.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kView = 500;

using Cast = std::function<std::optional<GroundHit>(const SightLine&)>;

double Microseconds(const Cast& cast, const SightLine& sight, int& hits) {
  const auto start = Clock::now();
  const std::optional<GroundHit> hit = cast(sight);
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  hits += hit ? 1 : 0;
  return us;
}

// Mean and 99.9th percentile over the casts, and the slowest line of sight timed again as the
// best of 50, so that the worst case is the cast's own and not the machine's other work.
struct Figures {
  double mean = 0, p999 = 0, slowest = 0;
  int casts = 0, hits = 0;
};

Figures TimeCasts(const std::vector<SightLine>& sights, const Cast& cast) {
  Figures f;
  f.casts = static_cast<int>(sights.size());
  std::vector<std::pair<double, std::size_t>> times;
  for (std::size_t i = 0; i < sights.size(); ++i)
    times.push_back({Microseconds(cast, sights[i], f.hits), i});
  double total = 0;
  for (const auto& [us, i] : times)
    total += us;
  f.mean = total / f.casts;
  std::sort(times.begin(), times.end(), std::greater<>());
  f.p999 = times[times.size() / 1000].first;
  int ignored = 0;
  for (std::size_t k = 0; k < std::min<std::size_t>(20, times.size()); ++k) {
    double best = times[k].first;
    for (int repeat = 0; repeat < 50; ++repeat)
      best = std::min(best, Microseconds(cast, sights[times[k].second], ignored));
    f.slowest = std::max(f.slowest, best);
  }
  return f;
}

void Print(const char* name, const Figures& f) {
  std::printf("%-30s %6d casts (%5d hit): mean %8.2f us, 99.9%% %8.2f us, slowest %8.2f us\n", name,
              f.casts, f.hits, f.mean, f.p999, f.slowest);
}

std::vector<SightLine> Sights(const Camera& camera, int step) {
  const FrameTransforms frame = ComputeFrameTransforms(camera, kView, kView);
  std::vector<SightLine> sights;
  for (int y = 0; y < kView; y += step) {
    for (int x = 0; x < kView; x += step)
      sights.push_back(PixelSightLine(frame, x, y));
  }
  return sights;
}

// Every quad's two triangles, in drawing order: what the cast spares.
std::optional<GroundHit> CastOverEveryQuad(const std::vector<std::array<glm::dvec3, 4>>& quads,
                                           const SightLine& sight) {
  std::optional<GroundHit> best;
  for (int q = 0; q < static_cast<int>(quads.size()); ++q) {
    const auto& p = quads[q];
    for (const std::optional<double> t :
         {SegmentHitsTriangle(sight.from, sight.to, p[0], p[1], p[2]),
          SegmentHitsTriangle(sight.from, sight.to, p[0], p[2], p[3])}) {
      if (t && (!best || *t < best->t)) best = GroundHit{*t, {}, q, 0};
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int step = 4;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--step") == 0 && i + 1 < argc) step = std::atoi(argv[++i]);
  }
  if (step < 1) step = 1;

  // The default sample region (20_18, seed 1), read the way the Open command reads it.
  const auto region = std::make_unique<GeodataState>();
  IgnoreReaderEvents events;
  if (ReadGeodata(MakeSampleRegion(20, 18, 1), "20_18_conv.dat", *region, events).storedBlocks !=
      kBlockCount) {
    std::fputs("the sample region is not whole\n", stderr);
    return 1;
  }

  const auto buildStart = Clock::now();
  const GroundSurface ground(*region);
  std::printf("ground surface, taken once per read:  %.2f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - buildStart).count());
  const Cast cast = [&](const SightLine& s) { return ground.Cast(s.from, s.to); };

  const std::unique_ptr<Scene> scene = MakeScene();
  ResetViewCamera(*scene->camView);
  const std::vector<SightLine> home = Sights(*scene->camView, step);
  const Figures homeFigures = TimeCasts(home, cast);
  Print("home view", homeFigures);

  std::vector<SightLine> walk;
  for (const auto& [x, y] : {std::pair{0, 0}, {-16000, -16000}}) {
    const int block = (x + 16384) / kBlockSize * kBlocksPerSide + (16384 - y) / kBlockSize;
    const float z = region->BlockGrid[block].Height - region->MinHeight + 100;
    for (int heading = 0; heading < 8; ++heading) {
      const std::unique_ptr<Scene> walking = MakeScene();
      DummyCube& walker = *walking->ptPerson;
      PitchBy(walker, 155);  // the start pose: 20 degrees below the horizon
      walker.SetPosition({static_cast<float>(x), static_cast<float>(y), z});
      Yaw(walker, 45.0f * static_cast<float>(heading));
      Tilt(walker, -15);
      const std::vector<SightLine> view = Sights(*walking->camPerson, step * 2);
      walk.insert(walk.end(), view.begin(), view.end());
    }
  }
  const Figures walkFigures = TimeCasts(walk, cast);
  Print("walk views", walkFigures);

  std::vector<std::array<glm::dvec3, 4>> quads(kTerrainQuads);
  for (int q = 0; q < kTerrainQuads; ++q) {
    std::array<TMeshVertex, 4> v;
    AddBlockQuad(v, *region, q / kTerrainQuadsPerSide, q % kTerrainQuadsPerSide, false);
    for (int c = 0; c < 4; ++c)
      quads[q][c] = {v[c].x, v[c].y, v[c].z};
  }
  const std::vector<SightLine> some(home.begin() + static_cast<long>(home.size() / 2),
                                    home.begin() + static_cast<long>(home.size() / 2 + 200));
  const Figures everyQuad =
      TimeCasts(some, [&](const SightLine& s) { return CastOverEveryQuad(quads, s); });
  Print("every quad tested (baseline)", everyQuad);
  const Figures sameCasts = TimeCasts(some, cast);
  std::printf("cast / every quad on the same %d lines of sight: %.4f\n", sameCasts.casts,
              sameCasts.mean / everyQuad.mean);
  std::printf("slowest cast: %.2f us (goal < 1000 us)\n",
              std::max(homeFigures.slowest, walkFigures.slowest));
}
