// make-sample-geodata OUT [--region X Y] [--seed N]: writes a synthetic geodata file.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "tools/sample_region.h"

namespace {

template <typename T>
bool Parse(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

int Usage() {
  std::fputs("usage: make-sample-geodata OUT [--region X Y] [--seed N]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const char* out = argv[1];
  int regionX = 20, regionY = 18;
  std::uint32_t seed = 1;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--region" && i + 2 < argc) {
      if (!Parse(argv[i + 1], regionX) || !Parse(argv[i + 2], regionY)) return Usage();
      if (regionX < 0 || regionX > 255 || regionY < 0 || regionY > 255) return Usage();
      i += 2;
    } else if (arg == "--seed" && i + 1 < argc) {
      if (!Parse(argv[++i], seed)) return Usage();
    } else {
      return Usage();
    }
  }

  const auto bytes = MakeSampleRegion(regionX, regionY, seed);
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) {
    std::fprintf(stderr, "make-sample-geodata: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
