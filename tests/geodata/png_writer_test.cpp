/*
 * Writes small pictures as PNG files and reads them back to check size, format and pixel order,
 * for 16-bit grey and 8-bit RGBA. The banded encoder is held to the exact bytes of the
 * whole-picture writer, and a failed write must return its errno value. The tests share a fixture
 * that gives them a scratch directory.
 */
#include "tools/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "tools/png_reading.h"

namespace {

// Member initialisers run before the constructor body, so dir_ is set when the directory is made.
// The process id keeps test processes running side by side out of each other's files.
class PngWriter : public ::testing::Test {
 protected:
  PngWriter() { std::filesystem::create_directories(dir_); }
  ~PngWriter() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("vardok-png-test-" + std::to_string(::getpid()));
};

// Three columns and two rows, so a swapped width and height or row order shows.
TEST_F(PngWriter, Grey16ReadsBackWithEveryByteInPlace) {
  // PNG stores 16-bit samples high byte first. 0x0102 would come back as 0x0201 if the bytes were
  // swapped, while 0x0000 and 0xFFFF could not show it.
  const Grey16Picture picture{3, 2, {0x0000, 0x0001, 0x0102, 0x8000, 0xFFFE, 0xFFFF}};
  ASSERT_EQ(WritePng(Path("g.png").c_str(), picture), 0);
  const std::optional<ReadPicture> read = ReadPng(Path("g.png"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 3);
  EXPECT_EQ(read->height, 2);
  EXPECT_EQ(read->bitDepth, 16);
  EXPECT_EQ(read->colourType, PNG_COLOR_TYPE_GRAY);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column)
      EXPECT_EQ(read->Grey16(row, column), picture.pixels[row * 3 + column]) << row << column;
  }
}

TEST_F(PngWriter, Rgba8ReadsBack) {
  Rgba8Picture picture{2, 3, {}};
  // 24 bytes with values 0 to 253, all different, so any swapped channel, pixel or row shows.
  for (int k = 0; k < 2 * 3 * 4; ++k)
    picture.bytes.push_back(static_cast<std::uint8_t>(k * 11));
  ASSERT_EQ(WritePng(Path("c.png").c_str(), picture), 0);
  const std::optional<ReadPicture> read = ReadPng(Path("c.png"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 2);
  EXPECT_EQ(read->height, 3);
  EXPECT_EQ(read->bitDepth, 8);
  EXPECT_EQ(read->colourType, PNG_COLOR_TYPE_RGB_ALPHA);
  EXPECT_EQ(read->bytes, picture.bytes);
}

// Bands of any height make the same file as the whole picture at once, and it reads back whole.
TEST_F(PngWriter, RgbaInBandsMakesTheSameFile) {
  Rgba8Picture picture{3, 7, {}};
  for (int k = 0; k < 3 * 7 * 4; ++k)
    picture.bytes.push_back(static_cast<std::uint8_t>(k * 37 + 5));
  ASSERT_EQ(WritePng(Path("whole.png").c_str(), picture), 0);
  const std::optional<ReadPicture> whole = ReadPng(Path("whole.png"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->bytes, picture.bytes);
  std::ifstream wholeFile(Path("whole.png"), std::ios::binary);
  const std::string wholeBytes{std::istreambuf_iterator<char>(wholeFile), {}};
  // Each list adds up to the picture's 7 rows: single rows, uneven bands, and a short last band.
  for (const std::vector<int>& bands :
       std::vector<std::vector<int>>{{1, 1, 1, 1, 1, 1, 1}, {2, 5}, {3, 3, 1}}) {
    RgbaPngEncoder encoder(3, 7);
    std::size_t row = 0;
    for (const int rows : bands) {
      // A row is 3 pixels of 4 bytes, hence the 12. The compressed stream must not depend on where
      // one call ends and the next begins.
      encoder.AddRows(std::span(picture.bytes).subspan(row * 12, std::size_t(rows) * 12));
      row += std::size_t(rows);
    }
    EXPECT_EQ(encoder.Finish(), wholeBytes) << bands.size() << " bands";
  }
}

TEST_F(PngWriter, AFailedWriteGivesTheReason) {
  // The parent directory is not there; the writer must report that and not create it.
  const std::string path = Path("missing/x.png");
  EXPECT_EQ(WritePng(path.c_str(), Grey16Picture{1, 1, {7}}), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

}  // namespace
