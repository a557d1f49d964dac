// The picture at the terminal's size: one of its own colours per pixel, thin
// lines kept, edges in place, crosshairs inverting.
#include "driver/view/terminal/picture_scaler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vel::driver::terminal {
namespace {

constexpr uint32_t kColors[kPictureColors] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF,
                                              0xFFFF00, 0xFF00FF, 0xC0C0C0, 0x808080, 0x800000, 0x008000,
                                              0x000080, 0x008080, 0x808000, 0x800080};

// A picture drawn as rows of hex digits, one a pixel.
struct TestPicture {
  std::vector<uint8_t> indices;
  Picture picture;
  explicit TestPicture(const std::vector<std::string>& rows) {
    for (const std::string& r : rows) {
      for (char c : r) indices.push_back(static_cast<uint8_t>(std::stoi(std::string(1, c), nullptr, 16)));
    }
    picture = {indices.data(), kColors, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 1};
  }
};

// The scaled picture as rows of hex digits, each pixel by the colour it took.
std::vector<std::string> scaled(const Picture& p, ScaledSize size, const CrosshairMark (&marks)[2] = {}) {
  std::vector<uint8_t> rgba;
  scale_picture(p, size, marks, rgba);
  EXPECT_EQ(rgba.size(), static_cast<size_t>(size.width) * size.height * 4);
  std::vector<std::string> rows(static_cast<size_t>(size.height));
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const uint8_t* px = &rgba[(static_cast<size_t>(y) * size.width + x) * 4];
      const uint32_t rgb = uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
      EXPECT_EQ(px[3], 0xFF);
      char c = '?';
      for (int i = 0; i < kPictureColors; ++i) {
        if (kColors[i] == rgb) c = "0123456789ABCDEF"[i];
      }
      rows[static_cast<size_t>(y)] += c;
    }
  }
  return rows;
}

using Rows = std::vector<std::string>;

TEST(PictureScaler, SameSizeIsACopy) {
  const Rows rows = {"0123", "4567", "89AB", "CDEF"};
  const TestPicture t(rows);
  EXPECT_EQ(scaled(t.picture, {4, 4}), rows);
}

TEST(PictureScaler, GrowingRepeatsPixels) {
  const TestPicture t({"02", "30"});
  EXPECT_EQ(scaled(t.picture, {4, 4}), (Rows{"0022", "0022", "3300", "3300"}));
}

// A one-pixel line at a third of the size stays, over the background and over
// a large fill, while the fill's edge stays where it was.
TEST(PictureScaler, ThinLinesSurviveShrinking) {
  const TestPicture t({
      "000000000000",
      "111111111111",
      "000000000000",
      "000000555555",
      "000000555555",
      "000000555555",
      "000000555555",
      "000000555575",
      "000000555555",
  });
  EXPECT_EQ(scaled(t.picture, {4, 3}), (Rows{"1111", "0055", "0057"}));
}

TEST(PictureScaler, CrosshairsInvertTheirRowAndColumn) {
  const TestPicture t({"2222", "2222", "0000", "0000"});
  const CrosshairMark marks[2] = {{true, {1, 2}}, {false, {3, 3}}};
  // Red inverts to cyan (5), white to black (1).
  EXPECT_EQ(scaled(t.picture, {4, 4}, marks), (Rows{"2522", "2522", "1111", "0100"}));
}

// In symbol cells the lines go along the left and bottom edges of the cell
// that holds the centre, a quarter of a cell thick.
TEST(PictureScaler, CrosshairsOnCellEdges) {
  const TestPicture t({"00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "00000000"});
  const CrosshairMark marks[2] = {{true, {6, 1}}, {}};
  EXPECT_EQ(scaled(t.picture, {8, 8, 1, 4}, marks),
            (Rows{"00001000", "00001000", "00001000", "11111111", "00001000", "00001000", "00001000", "00001000"}));
}

TEST(PictureScaler, NoPixelsDrawsNothing) {
  std::vector<uint8_t> rgba;
  scale_picture(Picture{}, {3, 2}, {}, rgba);
  EXPECT_EQ(rgba, std::vector<uint8_t>(24, 0));
}

}  // namespace
}  // namespace vel::driver::terminal
