// The frames, read back by a decoder of the test's own (as the page reads
// them): applied to the picture a page held, each must give the new picture
// exactly, in few rectangles.
#include "driver/view/browser/frame_encoder.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "driver/view/browser/frame_reader.hpp"
#include "driver/view/browser/page_protocol.h"

namespace vel::driver::browser {
namespace {

PictureCopy picture(int w, int h, uint8_t seed) {
  PictureCopy p;
  p.width = w;
  p.height = h;
  p.indices.resize(static_cast<size_t>(w * h));
  for (size_t i = 0; i < p.indices.size(); ++i) p.indices[i] = static_cast<uint8_t>((i * 7 + seed) % 16);
  for (int i = 0; i < kPictureColors; ++i) p.colors[static_cast<size_t>(i)] = 0x102030u * static_cast<uint32_t>(i);
  return p;
}

void set(PictureCopy& p, int x, int y) {
  uint8_t& v = p.indices[static_cast<size_t>(y * p.width + x)];
  v = static_cast<uint8_t>((v + 5) % 16);
}

struct Change {
  const char* name;
  int width, height;
  std::function<void(PictureCopy&)> change;
  int flags;       // of the frame
  int rectangles;  // -1: any number up to the most
  int pixels;      // in the rectangles; -1: any
};

// The changes a page is sent, each from a picture the page holds.
TEST(FrameEncoderDelta, GivesThePageTheNewPictureExactly) {
  const Change changes[] = {
      {"one pixel", 40, 30, [](PictureCopy& p) { set(p, 17, 11); }, 0, 1, 1},
      {"one row", 40, 30,
       [](PictureCopy& p) {
         for (int x = 3; x < 30; ++x) set(p, x, 9);
       },
       0, 1, 27},
      {"one column", 40, 30,
       [](PictureCopy& p) {
         for (int y = 0; y < 30; ++y) set(p, 39, y);
       },
       0, 1, 30},
      {"the corners", 40, 30,
       [](PictureCopy& p) {
         for (int x : {0, 39})
           for (int y : {0, 29}) set(p, x, y);
       },
       0, 2, 80},
      {"every pixel", 40, 30,
       [](PictureCopy& p) {
         for (auto& v : p.indices) v = (v + 1) % 16;
       },
       0, 1, 1200},
      {"a diagonal", 400, 300,
       [](PictureCopy& p) {
         for (int i = 0; i < 300; ++i) set(p, i, i);
       },
       0, -1, 30000},
      {"rows far apart", 64, 600,
       [](PictureCopy& p) {
         for (int y = 0; y < 600; y += 6) set(p, (y * 13) % 64, y);
       },
       0, -1, -1},
      {"the palette alone", 40, 30, [](PictureCopy& p) { p.colors[3] = 0xABCDEF; }, VEL_PAGE_FRAME_PALETTE, 0, 0},
      {"the palette and a pixel", 40, 30,
       [](PictureCopy& p) {
         p.colors[15] = 0x010203;
         set(p, 0, 0);
       },
       VEL_PAGE_FRAME_PALETTE, 1, 1},
      {"odd width, last column", 7, 5, [](PictureCopy& p) { set(p, 6, 2); }, 0, 1, 1},
      {"odd width, all of it", 7, 5,
       [](PictureCopy& p) {
         for (auto& v : p.indices) v ^= 9;
       },
       0, 1, 35},
      {"one pixel picture", 1, 1, [](PictureCopy& p) { set(p, 0, 0); }, 0, 1, 1},
      {"a width of 9 in words", 9, 3,
       [](PictureCopy& p) {
         set(p, 8, 1);
         set(p, 1, 1);
       },
       0, 1, 8},
  };
  FrameEncoder encoder;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const PictureCopy before = picture(c.width, c.height, 3);
    PictureCopy now = before;
    c.change(now);
    const std::span<const uint8_t> frame = encoder.delta(before, now, 42);
    PagePicture page{before};
    ASSERT_TRUE(apply_frame(frame, page));
    EXPECT_EQ(page.picture.indices, now.indices);
    EXPECT_EQ(page.picture.colors, now.colors);
    EXPECT_EQ(page.seq, 42u);
    EXPECT_EQ(page.flags, c.flags);
    if (c.rectangles >= 0) {
      EXPECT_EQ(page.rectangles, c.rectangles);
    }
    EXPECT_LE(page.rectangles, FrameEncoder::kMaxRectangles);
    if (c.pixels >= 0) {
      EXPECT_LE(page.rectangle_pixels, c.pixels);
    }
  }
}

// A diagonal across the picture is not sent as the whole of it, nor as a
// rectangle a row.
TEST(FrameEncoderDelta, BandsStayFewAndSmall) {
  FrameEncoder encoder;
  const PictureCopy before = picture(480, 480, 1);
  PictureCopy now = before;
  for (int i = 0; i < 480; ++i) set(now, i, i);
  PagePicture page{before};
  ASSERT_TRUE(apply_frame(encoder.delta(before, now, 2), page));
  EXPECT_EQ(page.picture.indices, now.indices);
  EXPECT_LT(page.rectangle_pixels, 480 * 480 / 8);
  EXPECT_GT(page.rectangles, 1);
  EXPECT_LE(page.rectangles, FrameEncoder::kMaxRectangles);
}

TEST(FrameEncoderDelta, NothingChangedIsNoFrame) {
  FrameEncoder encoder;
  const PictureCopy p = picture(33, 17, 5);
  EXPECT_TRUE(encoder.delta(p, p, 7).empty());
}

// A page with nothing, or with a picture of another size, starts afresh.
TEST(FrameEncoderDelta, AnotherSizeOrNothingBeforeIsTheWholePicture) {
  FrameEncoder encoder;
  const PictureCopy small = picture(10, 8, 1), large = picture(21, 13, 2), none;
  for (const PictureCopy* before : {&small, &none}) {
    PagePicture page{picture(3, 3, 9)};
    ASSERT_TRUE(apply_frame(encoder.delta(*before, large, 5), page));
    EXPECT_EQ(page.flags, VEL_PAGE_FRAME_WHOLE | VEL_PAGE_FRAME_PALETTE);
    EXPECT_EQ(page.picture.width, 21);
    EXPECT_EQ(page.picture.indices, large.indices);
    EXPECT_EQ(page.picture.colors, large.colors);
  }
  EXPECT_TRUE(encoder.delta(small, none, 6).empty()) << "nothing to show is no frame";
}

// The key is the whole picture whatever the page held, and the encoder's
// buffers serve frame after frame.
TEST(FrameEncoderKey, IsTheWholePictureAndPalette) {
  FrameEncoder encoder;
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{640, 480}, std::pair{2, 1}}) {
    const PictureCopy p = picture(w, h, static_cast<uint8_t>(w));
    PagePicture page;
    ASSERT_TRUE(apply_frame(encoder.key(p, 9), page));
    EXPECT_EQ(page.flags, VEL_PAGE_FRAME_WHOLE | VEL_PAGE_FRAME_PALETTE);
    EXPECT_EQ(page.seq, 9u);
    EXPECT_EQ(page.rectangles, 1);
    EXPECT_EQ(page.picture.indices, p.indices);
    EXPECT_EQ(page.picture.colors, p.colors);
  }
}

// A picture copied from the workstation's keeps only its own bytes.
TEST(PictureCopyAssign, CopiesPixelsAndPalette) {
  uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  uint32_t colors[kPictureColors] = {0x111111, 0x222222};
  PictureCopy c = picture(40, 40, 0);
  c.assign(Picture{pixels, colors, 3, 2, 1});
  pixels[0] = 9;
  EXPECT_EQ(c.width, 3);
  EXPECT_EQ(c.height, 2);
  EXPECT_EQ(c.indices, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(c.colors[1], 0x222222u);
  EXPECT_EQ(c.colors[2], 0u);
}

}  // namespace
}  // namespace vel::driver::browser
