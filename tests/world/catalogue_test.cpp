#include "world/catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/geodata/geodata_bytes.h"

namespace {

namespace fs = std::filesystem;

TEST(RegionFileName, OnlyTheGamesOwnSpellingNamesARegion) {
  const struct {
    const char* name;
    std::optional<RegionNumbers> region;
  } cases[] = {
      {"20_18_conv.dat", RegionNumbers{20, 18}},
      {"00_00_conv.dat", RegionNumbers{0, 0}},
      {"05_07_conv.dat", RegionNumbers{5, 7}},
      {"123_04_conv.dat", RegionNumbers{123, 4}},
      {"255_255_conv.dat", RegionNumbers{255, 255}},
      {"256_18_conv.dat", std::nullopt},
      {"5_7_conv.dat", std::nullopt},
      {"020_18_conv.dat", std::nullopt},
      {"+20_18_conv.dat", std::nullopt},
      {"-1_18_conv.dat", std::nullopt},
      {"20_18_CONV.DAT", std::nullopt},
      {"20_18_conv.dat.bak", std::nullopt},
      {"dup_20_18_conv.dat", std::nullopt},
      {"20_18.dat", std::nullopt},
      {"20_conv.dat", std::nullopt},
      {"99999999999_18_conv.dat", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseRegionFileName(c.name), c.region);
    if (c.region) {
      EXPECT_EQ(RegionFileName(*c.region), c.name);
    }
  }
}

// A folder of files as people leave them lying about, in the test's own temporary folder.
class OddFolder : public ::testing::Test {
 protected:
  OddFolder() { fs::create_directories(dir_); }
  ~OddFolder() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::vector<std::byte>& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
  }

  // Lists, reads and places the folder's files as geodata-map does, one after another.
  std::vector<CatalogueEntry> Catalogue(std::vector<Duplicates>& duplicates) const {
    std::error_code error;
    const std::vector<std::string> paths = ListGeodataFiles(dir_.string(), error);
    EXPECT_FALSE(error) << error.message();
    auto state = std::make_unique<GeodataState>();
    std::vector<CatalogueEntry> entries;
    for (const std::string& path : paths)
      entries.push_back(CheckGeodataFile(path, *state));
    duplicates = PlaceEntries(entries);
    return entries;
  }

  const fs::path dir_ =
      fs::temp_directory_path() / ("vardok-catalogue-" + std::to_string(::getpid()));
};

TEST_F(OddFolder, EachFileIsListedPlacedAndGivenItsStatus) {
  const auto flat = [](int x, int y) { return GeodataBytes(x, y).Flat(10, 0).Take(); };
  Write("20_18_conv.dat", flat(20, 18));
  Write("10_10_conv.dat", flat(21, 18));  // placed by its header, not its name
  Write("noisy.dat", GeodataBytes(22, 18).Flat(1, 0).Word(0xFFFF).Word(0x0300).Word(0x0301).Take());
  Write("23_18_conv.dat", std::vector<std::byte>(40));  // wrong signature, placed by its name
  Write("broken.dat", std::vector<std::byte>(40));      // wrong signature, only listed
  Write("empty.dat", {});
  ASSERT_EQ(::mkfifo(Path("24_18_conv.dat").c_str(), 0600), 0);
  // Two files claiming one square, the copy's path after the original's and before it.
  Write("30_30_conv.dat", flat(30, 30));
  Write("dup_30_30_conv.dat", flat(30, 30));
  Write("31_31_conv.dat", flat(31, 31));
  Write("0copy.dat", flat(31, 31));
  // Paths compare as unsigned bytes: 0xE9 comes after 'z'.
  Write("z.dat", flat(32, 32));
  Write("\xE9.dat", flat(32, 32));
  Write("y.dat", flat(32, 32));
  // A broken file whose name claims a square that a good file's header claims.
  Write("40_40_conv.dat", std::vector<std::byte>(3));
  Write("x.dat", flat(40, 40));
  // Not listed: other names, folders, and what lies in them.
  Write("notes.txt", flat(50, 50));
  Write("20_18_conv.dat.bak", flat(50, 50));
  fs::create_directories(dir_ / "sub.dat");
  fs::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "sub" / "51_51_conv.dat") << "x";

  std::vector<Duplicates> duplicates;
  const std::vector<CatalogueEntry> entries = Catalogue(duplicates);

  const std::string signature = "Uncorrect file signature ...";
  const struct {
    const char* name;
    FileStatus status;
    std::optional<RegionNumbers> region;
    std::uint64_t messages;
    std::string firstMessage;
  } expected[] = {
      {"0copy.dat", FileStatus::Duplicate, RegionNumbers{31, 31}, 0, ""},
      {"10_10_conv.dat", FileStatus::Ok, RegionNumbers{21, 18}, 0, ""},
      {"20_18_conv.dat", FileStatus::Ok, RegionNumbers{20, 18}, 0, ""},
      {"23_18_conv.dat", FileStatus::WrongSignature, RegionNumbers{23, 18}, 1, signature},
      {"24_18_conv.dat", FileStatus::Unreadable, RegionNumbers{24, 18}, 1,
       "Cannot open file \"" + Path("24_18_conv.dat") + "\". Not a regular file."},
      {"30_30_conv.dat", FileStatus::Duplicate, RegionNumbers{30, 30}, 0, ""},
      {"31_31_conv.dat", FileStatus::Ok, RegionNumbers{31, 31}, 0, ""},
      {"40_40_conv.dat", FileStatus::Duplicate, RegionNumbers{40, 40}, 1, signature},
      {"broken.dat", FileStatus::WrongSignature, std::nullopt, 1, signature},
      {"dup_30_30_conv.dat", FileStatus::Ok, RegionNumbers{30, 30}, 0, ""},
      {"empty.dat", FileStatus::WrongSignature, std::nullopt, 1, signature},
      {"noisy.dat", FileStatus::Messages, RegionNumbers{22, 18}, 3,
       "Unknown id ... FFFF adr:0000001A"},
      {"x.dat", FileStatus::Ok, RegionNumbers{40, 40}, 0, ""},
      {"y.dat", FileStatus::Duplicate, RegionNumbers{32, 32}, 0, ""},
      {"z.dat", FileStatus::Duplicate, RegionNumbers{32, 32}, 0, ""},
      {"\xE9.dat", FileStatus::Ok, RegionNumbers{32, 32}, 0, ""},
  };
  ASSERT_EQ(entries.size(), std::size(expected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& want = expected[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(entries[i].path, Path(want.name));
    EXPECT_EQ(StatusName(entries[i].status), StatusName(want.status));
    EXPECT_EQ(entries[i].region, want.region);
    EXPECT_EQ(entries[i].messages, want.messages);
    EXPECT_EQ(entries[i].firstMessage, want.firstMessage);
  }

  std::vector<std::string> warnings;
  for (const Duplicates& square : duplicates)
    warnings.push_back(DuplicatesWarning(square));
  const auto quoted = [&](const char* name) { return "\"" + Path(name) + "\""; };
  EXPECT_EQ(
      warnings,
      (std::vector<std::string>{
          "region 31 31 is claimed by " + quoted("0copy.dat") + " and " + quoted("31_31_conv.dat") +
              "; " + quoted("31_31_conv.dat") + " is drawn",
          "region 30 30 is claimed by " + quoted("30_30_conv.dat") + " and " +
              quoted("dup_30_30_conv.dat") + "; " + quoted("dup_30_30_conv.dat") + " is drawn",
          "region 40 40 is claimed by " + quoted("40_40_conv.dat") + " and " + quoted("x.dat") +
              "; " + quoted("x.dat") + " is drawn",
          "region 32 32 is claimed by " + quoted("y.dat") + ", " + quoted("z.dat") + " and " +
              quoted("\xE9.dat") + "; " + quoted("\xE9.dat") + " is drawn",
      }));
}

TEST_F(OddFolder, AListOfFilesIsPlacedByPathBytesWhateverItsOrder) {
  Write("b.dat", GeodataBytes(7, 7).Take());
  Write("a.dat", GeodataBytes(7, 7).Take());
  Write("C.dat", GeodataBytes(7, 7).Take());
  auto state = std::make_unique<GeodataState>();
  std::vector<CatalogueEntry> entries;
  for (const char* name : {"b.dat", "a.dat", "C.dat"})
    entries.push_back(CheckGeodataFile(Path(name), *state));

  const std::vector<Duplicates> duplicates = PlaceEntries(entries);

  EXPECT_EQ(entries[0].status, FileStatus::Ok);
  EXPECT_EQ(entries[1].status, FileStatus::Duplicate);
  EXPECT_EQ(entries[2].status, FileStatus::Duplicate);
  ASSERT_EQ(duplicates.size(), 1u);
  EXPECT_EQ(duplicates[0].paths,
            (std::vector<std::string>{Path("C.dat"), Path("a.dat"), Path("b.dat")}));
}

TEST_F(OddFolder, AFolderThatCannotBeListed) {
  Write("20_18_conv.dat", GeodataBytes().Take());
  for (const std::string& folder : {Path("missing"), Path("20_18_conv.dat")}) {
    SCOPED_TRACE(folder);
    std::error_code error;
    EXPECT_EQ(ListGeodataFiles(folder, error), std::vector<std::string>{});
    EXPECT_TRUE(error);
  }
}

}  // namespace
