#include "tools/png_writer.h"

#include <png.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <new>
#include <string>
#include <string_view>

#include "tools/checked_write.h"

namespace {

struct PngLayout {
  int width;
  int height;
  int bitDepth;
  int colourType;
  std::size_t rowBytes;
};

void AppendToString(png_structp png, png_bytep data, std::size_t length) {
  bool outOfMemory = false;
  try {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  // libpng leaves by longjmp, which must not cross a C++ exception or a catch block.
  if (outOfMemory) png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

// Encodes the rows into *out. libpng reports its errors (here only a lack of memory) by
// longjmp back to this frame, which therefore holds nothing with a destructor.
bool EncodePng(const PngLayout& layout, const std::uint8_t* rows, std::string* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendToString, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
               static_cast<png_uint_32>(layout.height), layout.bitDepth, layout.colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // PNG stores 16-bit samples most significant byte first.
  if (layout.bitDepth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  for (int y = 0; y < layout.height; ++y)
    png_write_row(png, rows + static_cast<std::size_t>(y) * layout.rowBytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

int WriteEncoded(const char* path, const PngLayout& layout, const void* pixels) {
  std::string bytes;
  if (!EncodePng(layout, static_cast<const std::uint8_t*>(pixels), &bytes)) return ENOMEM;
  return ReplaceFile(path, bytes);
}

}  // namespace

int WritePng(const char* path, const Grey16Picture& picture) {
  const PngLayout layout{picture.width, picture.height, 16, PNG_COLOR_TYPE_GRAY,
                         2 * static_cast<std::size_t>(picture.width)};
  return WriteEncoded(path, layout, picture.pixels.data());
}

int WritePng(const char* path, const Rgba8Picture& picture) {
  const PngLayout layout{picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                         4 * static_cast<std::size_t>(picture.width)};
  return WriteEncoded(path, layout, picture.bytes.data());
}
