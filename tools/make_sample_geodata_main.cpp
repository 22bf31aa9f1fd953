// make-sample-geodata OUT [--region X Y] [--seed N]: writes a synthetic geodata file.

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "tools/checked_write.h"
#include "tools/command_line.h"
#include "tools/sample_region.h"

namespace {

constexpr int kCannotWrite = 1;

// Plain decimal numbers from min to max, rewritten without leading zeros: CLI11 alone would take
// "0x10" and read "010" as octal.
CLI::Validator DecimalFrom(std::int64_t min, std::int64_t max) {
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc{} || end != text.data() + text.size() || value < min ||
            value > max) {
          return "not a decimal number from " + std::to_string(min) + " to " + std::to_string(max) +
                 ": " + text;
        }
        text = std::to_string(value);
        return {};
      },
      "");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Writes a synthetic geodata region: hills, valleys, lakes, cliffs of complex "
      "blocks, clusters of multilayer blocks.",
      "make-sample-geodata");
  std::string out;
  std::pair<int, int> region{20, 18};
  std::uint32_t seed = 1;
  app.add_option("OUT", out, "The file to write")->required()->type_name("");
  app.add_option("--region", region, "Region numbers X Y, each 0 to 255 (default 20 18)")
      ->type_name("X Y")
      ->transform(DecimalFrom(0, 255))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--seed", seed, "Seed of the terrain (default 1)")
      ->type_name("N")
      ->transform(DecimalFrom(0, std::numeric_limits<std::uint32_t>::max()))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  if (const std::optional<int> done = ParseCommandLine(app, argc, argv, kCannotWrite)) return *done;

  const auto bytes = MakeSampleRegion(region.first, region.second, seed);
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const int error = ReplaceFile(out.c_str(), view)) {
    ReportCannotWrite("make-sample-geodata", out, error);
    return kCannotWrite;
  }
  return 0;
}
