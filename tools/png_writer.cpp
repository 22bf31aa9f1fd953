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

// A PNG encoded into memory row by row. libpng reports its errors (here only a lack of memory)
// by longjmp back to the setjmp of the call that raised them; the frames in between hold nothing
// with a destructor. After an error the stream only remembers that it failed.
struct PngStream {
  explicit PngStream(const PngLayout& shape) : layout(shape) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png != nullptr) info = png_create_info_struct(png);
    failed = info == nullptr;
    if (failed) return;
    if (setjmp(png_jmpbuf(png)) != 0) {
      failed = true;
      return;
    }
    png_set_write_fn(png, &bytes, AppendToString, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
                 static_cast<png_uint_32>(layout.height), layout.bitDepth, layout.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores 16-bit samples most significant byte first.
    if (layout.bitDepth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  }
  ~PngStream() { png_destroy_write_struct(&png, &info); }
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  void AddRows(const std::uint8_t* rows, std::size_t count) {
    if (failed) return;
    if (setjmp(png_jmpbuf(png)) != 0) {
      failed = true;
      return;
    }
    for (std::size_t y = 0; y < count; ++y)
      png_write_row(png, rows + y * layout.rowBytes);
  }

  bool End() {
    if (failed) return false;
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_write_end(png, nullptr);
    return true;
  }

  PngLayout layout;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string bytes;
  bool failed = false;
};

}  // namespace

struct RgbaPngEncoder::State : PngStream {
  using PngStream::PngStream;
};

RgbaPngEncoder::RgbaPngEncoder(int width, int height)
    : state_(std::make_unique<State>(PngLayout{width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                                               4 * static_cast<std::size_t>(width)})) {}

RgbaPngEncoder::~RgbaPngEncoder() = default;

void RgbaPngEncoder::AddRows(std::span<const std::uint8_t> rows) {
  state_->AddRows(rows.data(), rows.size() / state_->layout.rowBytes);
}

std::optional<std::string> RgbaPngEncoder::Finish() {
  if (!state_->End()) return std::nullopt;
  return std::move(state_->bytes);
}

int WritePng(const char* path, const Grey16Picture& picture) {
  PngStream png(PngLayout{picture.width, picture.height, 16, PNG_COLOR_TYPE_GRAY,
                          2 * static_cast<std::size_t>(picture.width)});
  png.AddRows(reinterpret_cast<const std::uint8_t*>(picture.pixels.data()),
              static_cast<std::size_t>(picture.height));
  if (!png.End()) return ENOMEM;
  return ReplaceFile(path, png.bytes);
}

int WritePng(const char* path, const Rgba8Picture& picture) {
  RgbaPngEncoder png(picture.width, picture.height);
  png.AddRows(picture.bytes);
  const std::optional<std::string> bytes = png.Finish();
  if (!bytes) return ENOMEM;
  return ReplaceFile(path, *bytes);
}
