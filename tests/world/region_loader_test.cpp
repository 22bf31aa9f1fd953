#include "world/region_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/geodata/geodata_bytes.h"
#include "tests/world/world_fixtures.h"
#include "tests/world/world_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls as a window would, until every file is in; gives up after a minute.
std::vector<ArrivedRegion> WaitForAll(RegionLoader& loader) {
  std::vector<ArrivedRegion> arrived;
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < giveUp) {
    const bool finished = loader.Catalogue().has_value();
    for (ArrivedRegion& region : loader.TakeArrived())
      arrived.push_back(std::move(region));
    if (finished) break;
    std::this_thread::sleep_for(2ms);
  }
  return arrived;
}

TEST(RegionLoader, AFolderOfOddFilesGetsTheCataloguesStatusesEachFileArrivingOnce) {
  const WorldFolder folder("loader-odd");
  const std::vector<std::byte> whole = MakeWorldRegion({20, 18}, 3);
  folder.Write("20_18_conv.dat", whole);
  folder.Write("dup_20_18_conv.dat", whole);                     // a copy, not drawn
  folder.Write("21_18_conv.dat", MakeWorldRegion({21, 18}, 3));  //
  folder.Write("notes.dat", MakeWorldRegion({22, 18}, 3));       // placed by its header
  folder.Write("20_19_conv.dat", {whole.begin(), whole.begin() + std::ssize(whole) / 3});  // cut
  folder.Write("21_19_conv.dat", {});                                                      // empty
  folder.Write("22_19_conv.dat", std::vector<std::byte>(40));  // wrong signature
  folder.Write("junk.dat", std::vector<std::byte>(40));        // neither header nor name
  folder.Write("noisy.dat", GeodataBytes(23, 18).Flat(1, 0).Word(0xFFFF).Take());
  ASSERT_EQ(::mkfifo(folder.Path("23_19_conv.dat").c_str(), 0600), 0);
  fs::create_directories(folder.Path("x.dat"));
  folder.Write("readme.txt", whole);

  RegionLoader loader(folder.Dir(), 2);
  const std::vector<ArrivedRegion> arrived = WaitForAll(loader);
  const std::optional<WorldCatalogue> catalogue = loader.Catalogue();
  ASSERT_TRUE(catalogue);

  // What the catalogue says read one by one, as geodata-map reads.
  std::error_code error;
  const std::vector<std::string> files = ListGeodataFiles(folder.Dir(), error);
  ASSERT_TRUE(loader.Listing());
  ASSERT_FALSE(loader.Listing()->error);
  ASSERT_EQ(loader.Listing()->files, files);
  ASSERT_EQ(files.size(), 10u);
  auto state = std::make_unique<GeodataState>();
  std::vector<CatalogueEntry> want;
  for (const std::string& path : files)
    want.push_back(CheckGeodataFile(path, *state));
  const std::vector<Duplicates> duplicates = PlaceEntries(want);

  ASSERT_EQ(catalogue->entries.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const CatalogueEntry& got = catalogue->entries[i];
    EXPECT_EQ(got.path, want[i].path);
    EXPECT_EQ(StatusName(got.status), StatusName(want[i].status));
    EXPECT_EQ(got.region, want[i].region);
    EXPECT_EQ(got.messages, want[i].messages);
    EXPECT_EQ(got.firstMessage, want[i].firstMessage);
    EXPECT_EQ(got.storedBlocks, want[i].storedBlocks);
    EXPECT_EQ(got.drawnInstead, want[i].drawnInstead);
  }
  ASSERT_EQ(catalogue->duplicates.size(), 1u);
  EXPECT_EQ(catalogue->duplicates[0].paths, duplicates[0].paths);
  const auto statusOf = [&](const std::string& name) {
    const auto at = std::find(files.begin(), files.end(), folder.Path(name)) - files.begin();
    return StatusName(catalogue->entries[at].status);
  };
  EXPECT_EQ(statusOf("20_18_conv.dat"), "ok");
  EXPECT_EQ(statusOf("20_19_conv.dat"), "incomplete");  // and misnamed: header 20_18
  EXPECT_EQ(statusOf("23_19_conv.dat"), "unreadable");
  EXPECT_EQ(statusOf("21_19_conv.dat"), "wrong_signature");
  EXPECT_EQ(statusOf("noisy.dat"), "messages");
  const auto storedIn = [&](const std::string& name) {
    const auto at = std::find(files.begin(), files.end(), folder.Path(name)) - files.begin();
    return catalogue->entries[at].storedBlocks;
  };
  EXPECT_EQ(storedIn("21_18_conv.dat"), kBlockCount);
  EXPECT_GT(storedIn("20_19_conv.dat"), 0);  // the cut file holds its first blocks only
  EXPECT_LT(storedIn("20_19_conv.dat"), kBlockCount);
  EXPECT_EQ(storedIn("noisy.dat"), 1);

  // Each file arrived once, with the square it claims and coarse meshes when it was read.
  ASSERT_EQ(arrived.size(), files.size());
  std::vector<std::size_t> order;
  for (const ArrivedRegion& region : arrived) {
    SCOPED_TRACE(files[region.file]);
    order.push_back(region.file);
    const CatalogueEntry& final = catalogue->entries[region.file];
    EXPECT_EQ(region.entry.path, final.path);
    EXPECT_EQ(region.entry.region, final.region);
    EXPECT_EQ(region.entry.drawnInstead, std::nullopt);  // placed on its own
    const bool read = Readable(region.entry.status);
    ASSERT_EQ(region.coarse != nullptr, read);
    if (!read) continue;
    // The meshes are those of the file's own blocks, whatever the worker read before it.
    ReadRegion alone = ReadBytes({});
    alone.storedBlocks = CheckGeodataFile(final.path, *alone.state).storedBlocks;
    const CoarseRegion expected = BuildCoarseRegion(*alone.state, alone.storedBlocks);
    EXPECT_EQ(region.coarse->heldQuads, expected.heldQuads);
    for (int n = 0; n < 6 * expected.heldQuads; n += 5) {
      const int k = CoarseIndices()[n];
      EXPECT_EQ(region.coarse->lattice[k].height, expected.lattice[k].height) << k;
      EXPECT_EQ(region.coarse->lattice[k].waterLevel, expected.lattice[k].waterLevel) << k;
      EXPECT_EQ(region.coarse->lattice[k].colour, expected.lattice[k].colour) << k;
    }
  }
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(order[i], i);
  EXPECT_EQ(loader.Progress().done, files.size());
  EXPECT_EQ(loader.Progress().total, files.size());
  EXPECT_TRUE(loader.TakeArrived().empty());
}

// The listing comes in one update, once; an empty or missing folder is done with it.
TEST(RegionLoader, AnEmptyOrMissingFolderIsDoneOnceListed) {
  const WorldFolder folder("loader-empty");
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "empty" : "missing");
    RegionLoader loader(exists ? folder.Dir() : folder.Path("missing"));
    LoadUpdate update = loader.Take();
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!update.listing && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(1ms);
      update = loader.Take();
    }
    ASSERT_TRUE(update.listing);
    EXPECT_EQ(bool(update.listing->error), !exists);
    EXPECT_TRUE(update.listing->files.empty());
    ASSERT_TRUE(update.catalogue);
    EXPECT_TRUE(update.catalogue->entries.empty());
    EXPECT_FALSE(loader.Take().listing);
  }
}

// A window that does not take what arrived holds the workers back, so the meshes waiting for it
// stay few however many files the folder has.
TEST(RegionLoader, WorkersWaitWhileTooManyRegionsAreNotTaken) {
  const WorldFolder folder("loader-waiting");
  constexpr std::size_t kFiles = 4 * RegionLoader::kMostWaiting;
  WriteSparseRegions(folder.Dir(), kFiles);

  RegionLoader loader(folder.Dir(), 2);
  while (loader.Progress().done < RegionLoader::kMostWaiting)
    std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(300ms);  // reading the rest takes far less
  EXPECT_EQ(loader.Progress().done, RegionLoader::kMostWaiting);
  EXPECT_EQ(WaitForAll(loader).size(), kFiles);
  EXPECT_EQ(loader.Progress().done, kFiles);
}

TEST(RegionLoader, CancelStopsTheWorkersBeforeTheFolderIsRead) {
  const WorldFolder folder("loader-cancel");
  constexpr int kFiles = 600;
  WriteSparseRegions(folder.Dir(), kFiles);

  RegionLoader loader(folder.Dir(), 2);
  while (loader.Progress().done == 0)
    std::this_thread::sleep_for(1ms);
  const auto start = std::chrono::steady_clock::now();
  loader.Cancel();
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("cancel took %.1f ms\n", std::chrono::duration<double, std::milli>(took).count());

  // Whatever had arrived by then is taken; nothing arrives after it.
  const std::size_t done = loader.Progress().done;
  EXPECT_FALSE(loader.Catalogue());
  const std::size_t arrived = loader.TakeArrived().size();
  EXPECT_EQ(arrived, done);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(loader.TakeArrived().empty());
  EXPECT_EQ(loader.Progress().done, done);

  // Destroying a loader that is still reading cancels it too.
  { RegionLoader dropped(folder.Dir(), 2); }
}

TEST(RegionLoader, AStopEndsTheReadingOfAFile) {
  const WorldFolder folder("loader-stop");
  // 3 MB of unknown block ids: more than one chunk, and no block to end the reading early.
  GeodataBytes bytes;
  for (int k = 0; k < 1500000; ++k)
    bytes.Word(0x0201);
  folder.Write("long.dat", bytes.Take());
  auto state = std::make_unique<GeodataState>();

  const CatalogueEntry whole = CheckGeodataFile(folder.Path("long.dat"), *state);
  EXPECT_EQ(whole.status, FileStatus::Messages);
  EXPECT_EQ(whole.messages, 1500000u + 1);  // and "holds 0 whole blocks of 65536"

  std::stop_source stop;
  stop.request_stop();
  const CatalogueEntry stopped =
      CheckGeodataFile(folder.Path("long.dat"), *state, stop.get_token());
  EXPECT_EQ(stopped.status, FileStatus::Unreadable);
  EXPECT_LT(stopped.messages, 1500000u);
  EXPECT_NE(stopped.firstMessage.find("Operation canceled"), std::string::npos)
      << stopped.firstMessage;
}

}  // namespace
