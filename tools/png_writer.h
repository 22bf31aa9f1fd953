#pragma once
// PNG pictures for the command-line tools, written through ReplaceFile so a failed write leaves
// the target as it was. Pixels are row-major, row 0 at the top.

#include <cstdint>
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

// Writes the picture to path: 0, or the errno.
int WritePng(const char* path, const Grey16Picture& picture);
int WritePng(const char* path, const Rgba8Picture& picture);
