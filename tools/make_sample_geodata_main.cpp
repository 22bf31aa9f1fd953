// make-sample-geodata OUT [--region X Y] [--seed N]: writes a synthetic geodata file.
// make-sample-geodata --world DIR --regions X0..X1 Y0..Y1 [--seed N] [--defects] [--force]
// [--edit X Y I0..I1 J0..J1 DH]...: writes a world, one file per region, or a changed copy of
// one. Neither writes over a file that is not geodata.

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/checked_write.h"
#include "tools/command_line.h"
#include "tools/output_check.h"
#include "tools/sample_region.h"
#include "tools/sample_world.h"

namespace {

constexpr int kCannotWrite = 1;
constexpr const char* kTool = "make-sample-geodata";

// A plain decimal number from min to max: CLI11 alone would take "0x10" and read "010" as octal.
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t min,
                                         std::int64_t max) {
  // from_chars takes no leading blank, plus sign or base prefix, and it stops at the first
  // character that does not fit. "0x10" yields 0 with the end at "x" and is refused by the test of
  // end, while "010" yields 10. Empty or overflowing text sets the error.
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// Decimal numbers from min to max, rewritten without leading zeros for CLI11 to convert.
CLI::Validator DecimalFrom(std::int64_t min, std::int64_t max) {
  // In CLI11 a returned text is the error and an empty one means accepted. The argument is changed
  // in place, so "010" is handed on as "10".
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        const std::optional<std::int64_t> value = ParseDecimal(text, min, max);
        if (!value) {
          return "not a decimal number from " + std::to_string(min) + " to " + std::to_string(max) +
                 ": " + text;
        }
        text = std::to_string(*value);
        return {};
      },
      "");
}

// "18..23": region numbers from the first to the last, 0 to 255, the first not above the last.
std::optional<std::pair<int, int>> ParseRegionSpan(std::string_view text) {
  // For "18..23" the dots are at 2, which leaves "18" and "23". "18...23" leaves ".23" and is
  // refused, and "18..18" is a span of one.
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return std::nullopt;
  const auto first = ParseDecimal(text.substr(0, dots), 0, 255);
  const auto last = ParseDecimal(text.substr(dots + 2), 0, 255);
  if (!first || !last || *first > *last) return std::nullopt;
  return std::pair{static_cast<int>(*first), static_cast<int>(*last)};
}

// Only checks and leaves the text as typed, so the callback in main parses it once more for the
// numbers.
CLI::Validator RegionSpan() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (ParseRegionSpan(text)) return {};
        return "not a span FIRST..LAST of region numbers from 0 to 255: " + text;
      },
      "");
}

// Whether path holds nothing yet, or a geodata file this tool could have made: its header has
// the signature, or the wrong one that --defects writes. Anything else is not written over.
bool MayWriteOver(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that is there but cannot be opened cannot be looked into, so it counts as one not to
  // write over.
  if (!file) return !std::filesystem::exists(path);
  std::array<unsigned char, 6> header{};
  file.read(reinterpret_cast<char*>(header.data()), header.size());
  // A file shorter than six bytes, an empty one included, cannot show the header and is refused.
  if (file.gcount() != std::ssize(header)) return false;
  // Bytes 0 and 1 are not compared, so their values make no difference to the answer.
  return (header[2] == 0x80 || header[2] == 0x81) && header[3] == 0x00 && header[4] == 0x10 &&
         header[5] == 0x00;
}

// Throws the usage error that refuses OUT, a file of the world, or its folder.
void CheckOutput(const std::string& what, const std::string& path) {
  // The input list is empty because this tool reads no files. This check comes first, so that
  // MayWriteOver opens only a regular file or finds none: opening a FIFO, for instance, could
  // block.
  if (std::string clash = OutputClash(what, path, {".dat"}, {}); !clash.empty())
    throw CLI::ValidationError(clash);
  if (!MayWriteOver(path))
    throw CLI::ValidationError(what + " is not a geodata file; it is not written over: " + path);
}

// Goes through the whole plan before anything is written, so one bad name stops the world before
// its first file. force lifts only the rule against other files in the folder; the check of each
// planned file stays.
void CheckWorldFolder(const std::string& folder, const std::vector<WorldFile>& plan, bool force) {
  std::error_code notThere;  // a folder that cannot be looked at fails when written
  if (std::filesystem::exists(folder, notThere) && !std::filesystem::is_directory(folder, notThere))
    throw CLI::ValidationError("DIR is not a folder: " + folder);
  std::set<std::string> planned;
  for (const WorldFile& file : plan) {
    planned.insert(file.name);
    CheckOutput("a file of DIR", (std::filesystem::path(folder) / file.name).string());
  }
  std::error_code error;  // a folder that cannot be listed fails when written
  // With force set, the loop ends before its first step. A missing folder sets error in the
  // constructor and is passed over the same way, and increment reports through error instead of
  // throwing.
  for (std::filesystem::directory_iterator it(folder, error), end; !force && !error && it != end;
       it.increment(error)) {
    // Compares names only, so a subfolder counts as something foreign too.
    if (!planned.contains(it->path().filename().string())) {
      throw CLI::ValidationError(
          "DIR holds files other than the world's (--force writes anyway): " + it->path().string());
    }
  }
}

// The edits as --edit gives them, five words each: X Y I0..I1 J0..J1 DH.
using EditWords = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// Turns the words into edits in the order given, and throws at the first one that is malformed or
// lies outside the world.
std::vector<RegionEdit> ParseEdits(const std::vector<EditWords>& words, const RegionRange& range) {
  std::vector<RegionEdit> edits;
  for (const auto& [xWord, yWord, iWord, jWord, riseWord] : words) {
    const auto x = ParseDecimal(xWord, 0, 255), y = ParseDecimal(yWord, 0, 255);
    // Block indices run from 0 to 255 just as region numbers do, so the same span parser serves
    // for both.
    const auto i = ParseRegionSpan(iWord), j = ParseRegionSpan(jWord);
    // 65535 is the widest step between two heights of the range -32768..32767, so a larger rise
    // would add nothing.
    const auto rise = ParseDecimal(riseWord, -65535, 65535);
    if (!x || !y || !i || !j || !rise) {
      throw CLI::ValidationError(
          "--edit",
          "needs X Y (0 to 255), I0..I1 J0..J1 (block indices 0 to 255) and DH (-65535 "
          "to 65535): " +
              xWord + " " + yWord + " " + iWord + " " + jWord + " " + riseWord);
    }
    // Refused rather than ignored, since an edit of a region outside the world would change no
    // file.
    if (*x < range.x0 || *x > range.x1 || *y < range.y0 || *y > range.y1)
      throw CLI::ValidationError("--edit",
                                 "region " + xWord + " " + yWord + " is not in --regions");
    edits.push_back({{int(*x), int(*y)}, i->first, i->second, j->first, j->second, int(*rise)});
  }
  return edits;
}

// Makes and writes one file at a time, so only one region's bytes are held at once. It stops at
// the first failure, and the files written before that stay.
int WriteWorld(const std::string& folder, const std::vector<WorldFile>& plan, std::uint32_t seed,
               const std::vector<RegionEdit>& edits) {
  std::error_code error;
  // Makes missing parents as well, and a folder that is already there is no error.
  std::filesystem::create_directories(folder, error);
  if (error) {
    ReportCannotWrite(kTool, folder, error.value());
    return kCannotWrite;
  }
  for (const WorldFile& file : plan) {
    // Terrain and edits both go by file.region and not by the file's name, so a duplicate or
    // misnamed copy is made from the region it copies and gets that region's edits.
    auto bytes = MakeWorldRegion(file.region, seed, file.defect);
    ApplyEdits(bytes, file.region, edits);
    const std::string path = (std::filesystem::path(folder) / file.name).string();
    // The view does not own the bytes, so they must live until ReplaceFile returns.
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const int writeError = ReplaceFile(path.c_str(), view)) {
      ReportCannotWrite(kTool, path, writeError);
      return kCannotWrite;
    }
  }
  return 0;
}

}  // namespace

// All checks and the planning happen in the callback, inside the parse. What follows
// ParseCommandLine only makes bytes and writes them, so a refused command line leaves the disk as
// it was.
int main(int argc, char** argv) {
  CLI::App app(
      "Writes a synthetic geodata region: hills, valleys, lakes, cliffs of complex blocks, "
      "clusters of multilayer blocks. With --world, writes a world of such regions into DIR, one "
      "xx_yy_conv.dat per region, its terrain running on across their borders.",
      kTool);
  app.footer(
      "Exit status:\n"
      "  0  written\n"
      "  1  a file or DIR could not be written (a file already there is left as it was)\n"
      "  2  a usage error, also an OUT or DIR refused (nothing is written)\n");
  std::string out;
  std::pair<int, int> region{20, 18};
  std::uint32_t seed = 1;
  std::string world;
  std::pair<std::string, std::string> spans;
  bool defects = false;
  bool force = false;
  std::vector<EditWords> editWords;
  CLI::Option* outOption = app.add_option("OUT", out, "The file to write")->type_name("");
  CLI::Option* regionOption =
      app.add_option("--region", region, "Region numbers X Y, each 0 to 255 (default 20 18)")
          ->type_name("X Y")
          ->transform(DecimalFrom(0, 255))
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // The upper bound is that of the 32-bit seed: 4294967295 is taken, and 4294967296 is refused
  // instead of wrapping round.
  app.add_option("--seed", seed, "Seed of the terrain (default 1)")
      ->type_name("N")
      ->transform(DecimalFrom(0, std::numeric_limits<std::uint32_t>::max()))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  CLI::Option* worldOption =
      app.add_option("--world", world, "Write a world into the folder DIR (made if missing)")
          ->type_name("DIR")
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
          ->excludes(outOption)
          ->excludes(regionOption);
  CLI::Option* spansOption =
      app.add_option("--regions", spans,
                     "The world's regions: X0..X1 Y0..Y1, region numbers 0 to 255, both ends "
                     "included")
          ->type_name("X0..X1 Y0..Y1")
          ->check(RegionSpan())
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
          ->needs(worldOption);
  // At the smallest size the two left-out squares are the same one: with 18..20, both X0+1 and
  // X1-1 are 19.
  app.add_flag("--defects", defects,
               "Leave out the squares (X0+1, Y0+1) and (X1-1, Y1-1); give the file of "
               "(X0+2, Y0) a wrong signature, put an unknown block id (0201) into the file of "
               "(X0, Y0+2) and cut the file of (X1, Y1) after 1000 blocks; add "
               "dup_X0_Y0_conv.dat, a copy of (X0, Y0), and a copy of (X0+1, Y0) misnamed after "
               "the missing square (X0+1, Y0+1). Needs at least 3 x 3 regions")
      ->needs(worldOption);
  app.add_flag("--force", force, "Write into DIR even when it holds other files")
      ->needs(worldOption);
  // Has no TakeLast policy, unlike the options above, because each further --edit has to add to
  // the list.
  app.add_option("--edit", editWords,
                 "A changed copy of the world: raise the flat blocks of region X Y with xIndex "
                 "I0..I1 and yIndex J0..J1 by DH (lower them when negative; heights held within "
                 "-32768..32767). Complex and multilayer blocks keep their bytes, every other "
                 "block and file is as without --edit. May be given again")
      ->type_name("X Y I0..I1 J0..J1 DH")
      ->needs(worldOption);
  // Set here because --regions did not exist yet when --world was defined. As each now needs the
  // other, the callback can count on both spans when there is a world.
  worldOption->needs(spansOption);
  // Declared outside the callback, which fills them during the parse, so that WriteWorld can use
  // them afterwards.
  std::vector<WorldFile> plan;
  std::vector<RegionEdit> edits;
  app.callback([&] {
    if (outOption->count() == 0 && worldOption->count() == 0) {
      throw CLI::RequiredError("OUT or --world");
    }
    if (worldOption->count() == 0) {
      CheckOutput("OUT", out);
      return;
    }
    // Dereferenced below without a test, because RegionSpan has already accepted both texts.
    const auto x = ParseRegionSpan(spans.first), y = ParseRegionSpan(spans.second);
    const RegionRange range{x->first, x->second, y->first, y->second};
    // Both ends count, hence the + 1: 18..20 is three regions wide.
    if (defects &&
        (range.x1 - range.x0 + 1 < kDefectsMinSide || range.y1 - range.y0 + 1 < kDefectsMinSide)) {
      const std::string side = std::to_string(kDefectsMinSide);
      throw CLI::ValidationError("--defects", "needs at least " + side + " x " + side + " regions");
    }
    // The plan has to be there before CheckWorldFolder, which tells the world's own files from
    // foreign ones by it.
    plan = PlanSampleWorld(range, defects);
    edits = ParseEdits(editWords, range);
    CheckWorldFolder(world, plan, force);
  });
  if (const std::optional<int> done = ParseCommandLine(app, argc, argv, kCannotWrite)) return *done;

  if (worldOption->count() > 0) return WriteWorld(world, plan, seed, edits);
  const auto bytes = MakeSampleRegion(region.first, region.second, seed);
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const int error = ReplaceFile(out.c_str(), view)) {
    ReportCannotWrite(kTool, out, error);
    return kCannotWrite;
  }
  return 0;
}
