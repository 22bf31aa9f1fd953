#include "world/load_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Three files: two regions, and a later path claiming the first one's square (not drawn: the
// first is named as its header says).
std::vector<ArrivedRegion> Arrivals() {
  std::vector<ArrivedRegion> arrived;
  const std::vector<std::pair<std::string, RegionNumbers>> files = {
      {"a/20_18_conv.dat", {20, 18}}, {"a/21_18_conv.dat", {21, 18}}, {"a/z.dat", {20, 18}}};
  for (std::size_t i = 0; i < files.size(); ++i) {
    ArrivedRegion region{i, {}, std::make_shared<CoarseRegion>()};
    region.entry.path = files[i].first;
    region.entry.status = FileStatus::Ok;
    region.entry.headerRegion = region.entry.region = files[i].second;
    arrived.push_back(std::move(region));
  }
  return arrived;
}

WorldCatalogue CatalogueOf(const std::vector<ArrivedRegion>& arrived) {
  WorldCatalogue catalogue;
  for (const ArrivedRegion& region : arrived)
    catalogue.entries.push_back(region.entry);
  catalogue.duplicates = PlaceEntries(catalogue.entries);
  return catalogue;
}

enum class LastArrives { BeforeTheTake, WithTheCatalogue, AfterTheCatalogue };

// What successive polls take when the last worker pushes its region and publishes the
// catalogue at `when`, relative to a poll that takes the regions and then the catalogue.
std::vector<LoadUpdate> Polls(LastArrives when) {
  std::vector<ArrivedRegion> all = Arrivals();
  const WorldCatalogue catalogue = CatalogueOf(all);
  std::vector<ArrivedRegion> last;
  last.push_back(std::move(all.back()));
  all.pop_back();
  std::vector<LoadUpdate> polls;
  switch (when) {
    case LastArrives::BeforeTheTake:
      all.push_back(std::move(last.front()));
      polls.push_back({std::move(all), catalogue});
      break;
    case LastArrives::WithTheCatalogue:  // pushed after the regions were taken, before the
                                         // catalogue
      polls.push_back({std::move(all), catalogue});
      polls.push_back({std::move(last), catalogue});
      break;
    case LastArrives::AfterTheCatalogue:
      polls.push_back({std::move(all), std::nullopt});
      polls.push_back({std::move(last), catalogue});
      break;
  }
  return polls;
}

TEST(MergeLoad, EveryReadableFileHasItsMeshesWhenTheLoadIsComplete) {
  for (const LastArrives when : {LastArrives::BeforeTheTake, LastArrives::WithTheCatalogue,
                                 LastArrives::AfterTheCatalogue}) {
    SCOPED_TRACE(static_cast<int>(when));
    std::vector<LoadedFile> files(3);
    bool complete = false;
    // As the window polls: until the load is complete, then no more.
    for (LoadUpdate& poll : Polls(when)) {
      complete = MergeLoad(files, std::move(poll)).complete;
      if (complete) break;
    }
    ASSERT_TRUE(complete);
    for (const LoadedFile& file : files) {
      ASSERT_TRUE(file.entry);
      EXPECT_TRUE(file.coarse) << file.entry->path;
    }
    // The catalogue's placement stands, even for the file that arrived after it.
    EXPECT_EQ(files[0].entry->drawnInstead, std::nullopt);
    EXPECT_EQ(files[1].entry->drawnInstead, std::nullopt);
    EXPECT_EQ(files[2].entry->drawnInstead, "a/20_18_conv.dat");
  }
}

TEST(MergeLoad, NamesTheFilesThatChanged) {
  std::vector<ArrivedRegion> all = Arrivals();
  const WorldCatalogue catalogue = CatalogueOf(all);
  std::vector<LoadedFile> files(3);
  std::vector<ArrivedRegion> first;
  first.push_back(std::move(all[1]));
  MergeResult merged = MergeLoad(files, {std::move(first), std::nullopt});
  EXPECT_EQ(merged.changed, std::vector<std::size_t>({1}));
  EXPECT_FALSE(merged.complete);
  std::vector<ArrivedRegion> rest;
  rest.push_back(std::move(all[0]));
  rest.push_back(std::move(all[2]));
  merged = MergeLoad(files, {std::move(rest), catalogue});
  EXPECT_EQ(merged.changed, std::vector<std::size_t>({0, 2}));
  EXPECT_TRUE(merged.complete);
  // The catalogue taken again changes nothing.
  merged = MergeLoad(files, {{}, catalogue});
  EXPECT_TRUE(merged.changed.empty());
}

}  // namespace
