#include "world/catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
      // In any case, as a system that upper-cases names leaves them.
      {"20_18_CONV.DAT", RegionNumbers{20, 18}},
      {"20_18_conv.Dat", RegionNumbers{20, 18}},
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
      std::string lower = c.name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char ch) { return std::tolower(ch); });
      EXPECT_EQ(RegionFileName(*c.region), lower);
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
  const auto whole = [](int x, int y) { return GeodataBytes(x, y).Flats(kBlockCount).Take(); };
  Write("20_18_conv.dat", whole(20, 18));
  Write("10_10_conv.dat", whole(21, 18));  // placed by its header, not its name
  Write("noisy.dat", GeodataBytes(22, 18).Flat(1, 0).Word(0xFFFF).Word(0x0300).Word(0x0301).Take());
  Write("23_18_conv.dat", std::vector<std::byte>(40));  // wrong signature, placed by its name
  Write("broken.dat", std::vector<std::byte>(40));      // wrong signature, only listed
  Write("empty.dat", {});
  ASSERT_EQ(::mkfifo(Path("24_18_conv.dat").c_str(), 0600), 0);
  // Cut short: before the last block, inside it, and with bytes after it.
  Write("25_18_conv.dat", GeodataBytes(25, 18).Flat(1, 0).Flat(2, 0).Take());
  // A complex block's 128 bytes cut to 2.
  Write("26_18_conv.dat", GeodataBytes(26, 18).Flats(kBlockCount - 1).Word(0x0040).Word(7).Take());
  Write("27_18_conv.dat", GeodataBytes(27, 18).Flats(kBlockCount).Word(0).Byte(1).Take());
  // Two files claiming one square: the one named as its header says is drawn, before or after.
  Write("30_30_conv.dat", whole(30, 30));
  Write("dup_30_30_conv.dat", whole(30, 30));
  Write("31_31_conv.dat", whole(31, 31));
  Write("0copy.dat", whole(31, 31));
  // A copy misnamed after another square: the file named as its header says is drawn.
  Write("41_41_conv.dat", whole(20, 18));
  // Otherwise the later path in bytes: they compare as unsigned bytes, 0xE9 comes after 'z'.
  Write("z.dat", whole(32, 32));
  Write("\xE9.dat", whole(32, 32));
  Write("y.dat", whole(32, 32));
  // A broken file whose name claims a square that a readable file's header claims.
  Write("40_40_conv.dat", std::vector<std::byte>(3));
  Write("0x.dat", whole(40, 40));
  // Names in any case: one listed and placed by its header, a broken one placed by its name.
  Write("Mixed.Dat", whole(33, 33));
  Write("21_19_CONV.DAT", std::vector<std::byte>(40));
  // One file under two names is one entry, under the name listed first.
  ASSERT_EQ(::link(Path("20_18_conv.dat").c_str(), Path("link.dat").c_str()), 0);
  fs::create_symlink("0x.dat", dir_ / "sym.dat");
  // Not listed: other names, folders, and what lies in them.
  Write("notes.txt", whole(50, 50));
  Write("20_18_conv.dat.bak", whole(50, 50));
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
    const char* drawnInstead;
  } expected[] = {
      {"0copy.dat", FileStatus::Ok, RegionNumbers{31, 31}, 0, "", "31_31_conv.dat"},
      {"0x.dat", FileStatus::Ok, RegionNumbers{40, 40}, 0, "", nullptr},
      {"10_10_conv.dat", FileStatus::Misnamed, RegionNumbers{21, 18}, 1,
       "named 10_10, header says 21_18", nullptr},
      {"20_18_conv.dat", FileStatus::Ok, RegionNumbers{20, 18}, 0, "", nullptr},
      {"21_19_CONV.DAT", FileStatus::WrongSignature, RegionNumbers{21, 19}, 1, signature, nullptr},
      {"23_18_conv.dat", FileStatus::WrongSignature, RegionNumbers{23, 18}, 1, signature, nullptr},
      {"24_18_conv.dat", FileStatus::Unreadable, RegionNumbers{24, 18}, 1,
       "Cannot open file \"" + Path("24_18_conv.dat") + "\". Not a regular file.", nullptr},
      {"25_18_conv.dat", FileStatus::Incomplete, RegionNumbers{25, 18}, 1,
       "holds 2 whole blocks of 65536", nullptr},
      {"26_18_conv.dat", FileStatus::Incomplete, RegionNumbers{26, 18}, 1,
       "holds 65535 whole blocks of 65536", nullptr},
      {"27_18_conv.dat", FileStatus::Incomplete, RegionNumbers{27, 18}, 1,
       "3 bytes after block 65536", nullptr},
      {"30_30_conv.dat", FileStatus::Ok, RegionNumbers{30, 30}, 0, "", nullptr},
      {"31_31_conv.dat", FileStatus::Ok, RegionNumbers{31, 31}, 0, "", nullptr},
      {"40_40_conv.dat", FileStatus::WrongSignature, RegionNumbers{40, 40}, 1, signature, "0x.dat"},
      {"41_41_conv.dat", FileStatus::Misnamed, RegionNumbers{20, 18}, 1,
       "named 41_41, header says 20_18", "20_18_conv.dat"},
      {"Mixed.Dat", FileStatus::Ok, RegionNumbers{33, 33}, 0, "", nullptr},
      {"broken.dat", FileStatus::WrongSignature, std::nullopt, 1, signature, nullptr},
      {"dup_30_30_conv.dat", FileStatus::Ok, RegionNumbers{30, 30}, 0, "", "30_30_conv.dat"},
      {"empty.dat", FileStatus::WrongSignature, std::nullopt, 1, signature, nullptr},
      // Messages come before the finding that the file is cut short, which they outrank.
      {"noisy.dat", FileStatus::Messages, RegionNumbers{22, 18}, 4,
       "Unknown id ... FFFF adr:0000001A", nullptr},
      {"y.dat", FileStatus::Ok, RegionNumbers{32, 32}, 0, "", "\xE9.dat"},
      {"z.dat", FileStatus::Ok, RegionNumbers{32, 32}, 0, "", "\xE9.dat"},
      {"\xE9.dat", FileStatus::Ok, RegionNumbers{32, 32}, 0, "", nullptr},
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
    EXPECT_EQ(entries[i].drawnInstead,
              want.drawnInstead ? std::optional(Path(want.drawnInstead)) : std::nullopt);
  }
  const auto entry = [&](const char* name) {
    return *std::find_if(entries.begin(), entries.end(),
                         [&](const CatalogueEntry& e) { return e.path == Path(name); });
  };
  EXPECT_EQ(entry("noisy.dat").findings, std::vector<std::string>{"holds 1 whole blocks of 65536"});
  EXPECT_EQ(entry("27_18_conv.dat").trailingBytes, 3u);
  // The block cut short is stored, though not whole.
  EXPECT_EQ(entry("26_18_conv.dat").storedBlocks, kBlockCount);

  std::vector<std::string> warnings;
  for (const Duplicates& square : duplicates)
    warnings.push_back(DuplicatesWarning(square));
  const auto quoted = [&](const char* name) { return "\"" + Path(name) + "\""; };
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "region 31 31 is claimed by " + quoted("0copy.dat") + " and " +
                    quoted("31_31_conv.dat") + "; " + quoted("31_31_conv.dat") + " is drawn",
                "region 40 40 is claimed by " + quoted("0x.dat") + " and " +
                    quoted("40_40_conv.dat") + "; " + quoted("0x.dat") + " is drawn",
                "region 20 18 is claimed by " + quoted("20_18_conv.dat") + " and " +
                    quoted("41_41_conv.dat") + "; " + quoted("20_18_conv.dat") + " is drawn",
                "region 30 30 is claimed by " + quoted("30_30_conv.dat") + " and " +
                    quoted("dup_30_30_conv.dat") + "; " + quoted("30_30_conv.dat") + " is drawn",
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

  EXPECT_EQ(entries[0].drawnInstead, std::nullopt);
  EXPECT_EQ(entries[1].drawnInstead, Path("b.dat"));
  EXPECT_EQ(entries[2].drawnInstead, Path("b.dat"));
  ASSERT_EQ(duplicates.size(), 1u);
  EXPECT_EQ(duplicates[0].paths,
            (std::vector<std::string>{Path("C.dat"), Path("a.dat"), Path("b.dat")}));
  EXPECT_EQ(duplicates[0].drawn, Path("b.dat"));
}

// Paths as a command line gives them: a second name of a file (another spelling, a hard or a
// symbolic link) is left out, the first one kept; so is a path given again that names nothing.
TEST_F(OddFolder, OnePathPerFileKeepsTheFirstNameOfEach) {
  Write("a.dat", GeodataBytes(7, 7).Take());
  Write("c.dat", GeodataBytes(7, 7).Take());
  ASSERT_EQ(::link(Path("a.dat").c_str(), Path("b.dat").c_str()), 0);
  fs::create_symlink("c.dat", dir_ / "s.dat");
  const std::vector<std::string> given{Path("b.dat"), (dir_ / "." / "a.dat").string(),
                                       Path("a.dat"), Path("missing.dat"),
                                       Path("s.dat"), Path("missing.dat"),
                                       Path("c.dat"), Path("other.dat")};
  EXPECT_EQ(OnePathPerFile(given), (std::vector<std::string>{Path("b.dat"), Path("missing.dat"),
                                                             Path("s.dat"), Path("other.dat")}));
}

// 0 every file ok and drawn, 1 some file not ok or not drawn, 2 none readable.
TEST(CatalogueExitStatus, FollowsTheWorstFile) {
  const auto entry = [](FileStatus status, bool drawn) {
    CatalogueEntry e;
    e.status = status;
    e.region = RegionNumbers{1, 1};
    if (!drawn) e.drawnInstead = "other.dat";
    return e;
  };
  const struct {
    std::vector<CatalogueEntry> entries;
    int status;
  } cases[] = {
      {{}, 2},
      {{entry(FileStatus::Ok, true)}, 0},
      {{entry(FileStatus::Ok, true), entry(FileStatus::Ok, false)}, 1},
      {{entry(FileStatus::Ok, true), entry(FileStatus::Misnamed, true)}, 1},
      {{entry(FileStatus::Incomplete, true)}, 1},
      {{entry(FileStatus::Messages, true), entry(FileStatus::Unreadable, true)}, 1},
      {{entry(FileStatus::WrongSignature, true), entry(FileStatus::Unreadable, false)}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries.size());
    EXPECT_EQ(CatalogueExitStatus(c.entries), c.status);
  }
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
