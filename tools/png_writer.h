#pragma once
// PNG pictures for the command-line tools, written through ReplaceFile so a failed write leaves
// the target as it was. Pixels are row-major, row 0 at the top.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// 16-bit greyscale: width × height values.
struct Grey16Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> pixels;
};

// 8-bit RGBA, not premultiplied: width × height × 4 bytes, red first.
struct Rgba8Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
};

// Encodes an 8-bit RGBA PNG a band of rows at a time, top to bottom, so a large picture need
// never be whole in memory and can be encoded while its next rows are still being drawn.
class RgbaPngEncoder {
 public:
  RgbaPngEncoder(int width, int height);
  ~RgbaPngEncoder();
  RgbaPngEncoder(const RgbaPngEncoder&) = delete;
  RgbaPngEncoder& operator=(const RgbaPngEncoder&) = delete;

  // Adds whole rows of width × 4 bytes each, below those added before.
  void AddRows(std::span<const std::uint8_t> rows);
  // After the picture's last row: the file's bytes; none when memory ran out.
  std::optional<std::string> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes the picture to path: 0, or the errno.
int WritePng(const char* path, const Grey16Picture& picture);
int WritePng(const char* path, const Rgba8Picture& picture);
