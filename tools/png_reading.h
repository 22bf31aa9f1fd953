#pragma once
// Reads a PNG file back with libpng, samples as stored (16-bit ones most significant byte
// first): the tests' check of what was written, and the tiles read back to draw the level below.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct ReadPicture {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colourType = 0;
  std::vector<unsigned char> bytes;  // the rows one after another

  // The 16-bit sample at (row, column) of a greyscale picture.
  unsigned Grey16(int row, int column) const {
    const std::size_t at = 2 * (static_cast<std::size_t>(row) * width + column);
    return bytes[at] << 8 | bytes[at + 1];
  }
};

namespace png_reading {

// libpng leaves by longjmp on a bad file: this frame holds nothing with a destructor.
inline bool ReadRows(std::FILE* file, ReadPicture* picture) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  picture->width = static_cast<int>(png_get_image_width(png, info));
  picture->height = static_cast<int>(png_get_image_height(png, info));
  picture->bitDepth = png_get_bit_depth(png, info);
  picture->colourType = png_get_color_type(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  picture->bytes.resize(rowBytes * static_cast<std::size_t>(picture->height));
  png_bytepp rows = png_get_rows(png, info);
  for (int y = 0; y < picture->height; ++y)
    std::copy(rows[y], rows[y] + rowBytes, picture->bytes.begin() + y * rowBytes);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace png_reading

inline std::optional<ReadPicture> ReadPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  ReadPicture picture;
  const bool read = png_reading::ReadRows(file, &picture);
  std::fclose(file);
  if (!read) return std::nullopt;
  return picture;
}
