// The screen workstation through its request entries: the open reply, the
// attribute answers and their fallbacks, and the picture file.
#include "driver/raster/raster_screen.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "driver/origins/origin_table.hpp"
#include "driver/raster/screen_call.hpp"
#include "driver/raster/stroke.hpp"
#include "support/fake_view.hpp"

namespace vel::testing {
namespace {

using driver::raster::Surface;

// Each test builds its own screen, sends it requests with ask() and judges the answer words, the
// current attributes, the raster's palette indices or the file on disk. A workstation has to be
// opened before drawing has any effect, so nearly every test starts there. Requests that follow
// one another share the screen's state, and several tests rely on that order, for instance setting
// the interior before the style. The pixel check here also fails on an empty raster, so a screen
// that was never opened cannot pass as evenly filled.
bool all_pixels(const Surface& s, uint8_t v) {
  for (uint8_t p : s.pixels)
    if (p != v) return false;
  return !s.pixels.empty();
}

std::string temp_dir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal. The returned string is a copy that outlives it. The caller removes the
  // directory.
  char tmpl[] = "/tmp/vel-raster-XXXXXX";
  return mkdtemp(tmpl);
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(RasterScreen, OpenReplyHas45WordsAndSixPointsTellingTheRasterSize) {
  RS s(small_settings("/dev/null", 160, 120));
  const Answer a = ask(s, &RS::open_workstation, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  ASSERT_EQ(a.intout.size(), 45u);
  ASSERT_EQ(a.ptsout.size(), 12u);
  EXPECT_EQ(a.result, 0);
  // The largest column and row, not the size: 160 - 1 and 120 - 1.
  EXPECT_EQ(a.intout[0], 159);
  EXPECT_EQ(a.intout[1], 119);
  EXPECT_EQ(a.intout[6], 6);    // line types
  EXPECT_EQ(a.intout[8], 6);    // marker types
  EXPECT_EQ(a.intout[13], 16);  // colours
  EXPECT_EQ(a.intout[14], 5);   // GDPs
  // Words 15 to 19 list the five GDP numbers, and the -1 checked next follows the last of them.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.intout[15 + i], i + 1);
  EXPECT_EQ(a.intout[20], -1);
  EXPECT_EQ(a.intout[44], 2);
  EXPECT_GT(a.ptsout[1], 0);            // minimum character height
  EXPECT_GT(a.ptsout[6], a.ptsout[4]);  // maximum line width above the minimum
  EXPECT_TRUE(s.is_open());
  EXPECT_TRUE(all_pixels(s.surface(), 0));
}

// A refused open must change nothing: a closed screen stays closed, and an open one keeps its
// raster, here still full of colour 1.
TEST(RasterScreen, UnknownDeviceIdFailsAndLeavesTheOpenWorkstation) {
  RS s(small_settings());
  for (int16_t id : {0, 11, -1, 21}) {
    const Answer a = ask(s, &RS::open_workstation, {id, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(a.result, -1);
    EXPECT_TRUE(a.intout.empty());
    EXPECT_FALSE(s.is_open());
  }
  open_screen(s);
  ask(s, &A::set_fill_interior, {1});
  ask(s, &RS::bar, {}, {0, 0, 32767, 32767});
  ask(s, &RS::open_workstation, {42});
  EXPECT_TRUE(s.is_open());
  EXPECT_TRUE(all_pixels(s.surface(), 1));
}

TEST(RasterScreen, DrawingBeforeOpenGoesNowhere) {
  RS s(small_settings());
  ask(s, &RS::bar, {}, {0, 0, 32767, 32767});
  ask(s, &RS::polyline, {}, {0, 0, 32767, 32767});
  // The raster gets its pixels at the open, so the earlier requests had nothing to draw on.
  EXPECT_TRUE(s.surface().pixels.empty());
}

// 32767 has to reach the last column and row, or an edge would keep the background.
TEST(RasterScreen, FullBarInColourTwoIsRedEverywhere) {
  RS s(small_settings());
  open_screen(s);
  ask(s, &A::set_fill_interior, {1});
  ask(s, &A::set_fill_color, {2});
  ask(s, &RS::bar, {}, {0, 0, 32767, 32767});
  EXPECT_TRUE(all_pixels(s.surface(), 2));
}

TEST(RasterScreen, OpenStartsWithTheInitialSettingsOfWorkIn) {
  RS s(small_settings());
  // After the device id come line type and colour, marker type and colour, text font and colour,
  // then fill interior, style and colour. The values mostly differ, so that swapped words would
  // show.
  ask(s, &RS::open_workstation, {1, 3, 2, 5, 4, 1, 6, 2, 7, 5});
  const auto& a = s.attributes().current();
  EXPECT_EQ(a.line_type, 3);
  EXPECT_EQ(a.line_color, 2);
  EXPECT_EQ(a.marker_type, 5);
  EXPECT_EQ(a.marker_color, 4);
  EXPECT_EQ(a.text_color, 6);
  EXPECT_EQ(a.interior, 2);
  EXPECT_EQ(a.style, 7);
  EXPECT_EQ(a.fill_color, 5);
  // Out-of-range settings do not make the open fail. Each falls back on its own: line type 1,
  // marker type 3, interior 0 and colour 1.
  ask(s, &RS::open_workstation, {1, 99, 99, 99, 99, 99, 99, 99, 99, 99});
  EXPECT_EQ(s.attributes().current().line_type, 1);
  EXPECT_EQ(s.attributes().current().marker_type, 3);
  EXPECT_EQ(s.attributes().current().interior, 0);
  EXPECT_EQ(s.attributes().current().fill_color, 1);
}

// One attribute request: the entry called, the value passed and the value it must answer.
struct Fallback {
  AttributeEntry entry;
  int16_t asked;
  int16_t answered;
};

// Values in range come back unchanged. Others become a fixed default and are not clamped to the
// nearest limit: line type 7 gives 1, not 6, and colour 16 gives 1, not 15.
TEST(RasterScreen, AttributeRequestsAnswerTheValueSelected) {
  RS s(small_settings());
  open_screen(s);
  const Fallback cases[] = {
      {&A::set_line_type, 4, 4},     {&A::set_line_type, 7, 1},      {&A::set_line_type, -3, 1},
      {&A::set_line_color, 15, 15},  {&A::set_line_color, 16, 1},    {&A::set_line_color, 0, 0},
      {&A::set_marker_type, 6, 6},   {&A::set_marker_type, 0, 3},    {&A::set_marker_type, 9, 3},
      {&A::set_marker_color, -1, 1}, {&A::set_text_color, 7, 7},     {&A::set_text_color, 99, 1},
      {&A::set_fill_interior, 3, 3}, {&A::set_fill_interior, 4, 0},  {&A::set_fill_interior, -1, 0},
      {&A::set_fill_color, 12, 12},  {&A::set_fill_color, 32767, 1}, {&A::set_writing_mode, 3, 3},
      {&A::set_writing_mode, 5, 1},  {&A::set_writing_mode, -1, 1},  {&A::set_writing_mode, 4, 4},
      {&A::set_text_font, 7, 1},     {&A::set_text_font, 1, 1},
  };
  for (const Fallback& c : cases) {
    const Answer a = ask(s, c.entry, {c.asked});
    ASSERT_EQ(a.intout.size(), 1u);
    EXPECT_EQ(a.intout[0], c.answered) << "asked " << c.asked;
  }
}

TEST(RasterScreen, FillStyleFallsBackByInterior) {
  RS s(small_settings());
  open_screen(s);
  // The interior goes first because it decides how many styles count as valid: 8 for interior 3,
  // and 14 for interior 2.
  ask(s, &A::set_fill_interior, {3});
  EXPECT_EQ(ask(s, &A::set_fill_style, {8}).intout[0], 8);
  EXPECT_EQ(ask(s, &A::set_fill_style, {9}).intout[0], 1);
  ask(s, &A::set_fill_interior, {2});
  EXPECT_EQ(ask(s, &A::set_fill_style, {14}).intout[0], 14);
  EXPECT_EQ(ask(s, &A::set_fill_style, {15}).intout[0], 1);
  EXPECT_EQ(ask(s, &A::set_fill_style, {0}).intout[0], 1);
}

TEST(RasterScreen, LineWidthsAreOddPixelCountsUpToTheMaximum) {
  RS s(small_settings("/dev/null", 1024, 768));  // 32 x units per pixel
  open_screen(s);
  EXPECT_EQ(ask(s, &A::set_line_width, {}, {1, 0}).ptsout, (std::vector<int16_t>{32, 0}));
  EXPECT_EQ(ask(s, &A::set_line_width, {}, {96, 0}).ptsout, (std::vector<int16_t>{96, 0}));
  // 128 / 32 is 4 pixels, an even count, so the width drops to 3 pixels and 3 * 32 = 96 is
  // answered.
  EXPECT_EQ(ask(s, &A::set_line_width, {}, {128, 0}).ptsout, (std::vector<int16_t>{96, 0}));  // 4 -> 3
  EXPECT_EQ(s.attributes().current().line_width, 3);
  ask(s, &A::set_line_width, {}, {32767, 0});
  EXPECT_EQ(s.attributes().current().line_width, driver::raster::kMaxLineWidth);
  // -32768 has no positive counterpart in int16_t, so taking its magnitude in 16 bits would
  // overflow.
  ask(s, &A::set_line_width, {}, {-32768, 0});
  EXPECT_EQ(s.attributes().current().line_width, driver::raster::kMaxLineWidth);
}

TEST(RasterScreen, CharacterHeightAnswersCharacterAndCellSizes) {
  RS s(small_settings("/dev/null", 1024, 768), "");  // bitmap font only
  open_screen(s);
  // 768 rows: 32768 / 768 y units per row. 14 rows asked -> scale 2.
  const Answer a = ask(s, &A::set_character_height, {}, {0, 598});
  ASSERT_EQ(a.ptsout.size(), 4u);
  const driver::looks::Mapping m{1024, 768};
  // Scale 2 doubles a character of 5 by 7 pixels in a cell of 6 by 10. The answer gives the
  // character's size first, then the cell's, in raster units.
  EXPECT_EQ(a.ptsout[0], m.x_units(10));
  EXPECT_EQ(a.ptsout[1], m.y_units(14));
  EXPECT_EQ(a.ptsout[2], m.x_units(12));
  EXPECT_EQ(a.ptsout[3], m.y_units(20));
  // Below the smallest: scale 1.
  EXPECT_EQ(ask(s, &A::set_character_height, {}, {0, 1}).ptsout[1], m.y_units(7));
}

TEST(RasterScreen, BitmapDirectionsAreQuarterTurns) {
  RS s(small_settings(), "");
  open_screen(s);
  // Angles are tenths of a degree and go to the nearest quarter turn, halves upwards: 449 gives 0
  // and 450 gives 900. The result wraps at a full circle, so 3150 rounds to 3600 and is answered
  // as 0, and -900 becomes 2700.
  const int16_t asked[] = {0, 450, 449, 900, 1800, 2700, 3600, -900, 3150};
  const int16_t answered[] = {0, 900, 0, 900, 1800, 2700, 0, 2700, 0};
  for (size_t i = 0; i < std::size(asked); ++i)
    EXPECT_EQ(ask(s, &A::set_character_direction, {asked[i], 0, 0}).intout[0], answered[i]) << asked[i];
}

TEST(RasterScreen, StrokeFontTakesAnyDirectionWhenItsDataIsThere) {
  RS s(small_settings());
  open_screen(s);
  // The answer shows whether the font was loaded: without its data, font 2 falls back to 1.
  if (ask(s, &A::set_text_font, {2}).intout[0] != 2) GTEST_SKIP() << "no Hershey data";
  EXPECT_EQ(ask(s, &A::set_character_direction, {450, 70, 70}).intout[0], 450);
  // A negative angle is brought into one turn: -10 + 3600 = 3590.
  EXPECT_EQ(ask(s, &A::set_character_direction, {-10, 99, 0}).intout[0], 3590);
}

TEST(RasterScreen, WithoutStrokeDataTextStillDrawsInTheBitmapFont) {
  RS s(small_settings(), "/nonexistent/rowmans.jhf");
  const Answer open = ask(s, &RS::open_workstation, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(open.intout[10], 1);  // one font
  EXPECT_EQ(ask(s, &A::set_text_font, {2}).intout[0], 1);
  ask(s, &RS::text, {'H', 'i'}, {1000, 16000});
  EXPECT_FALSE(all_pixels(s.surface(), 0));
}

// The second word of the inquiry selects the colour as it was set (0) or as it is realised in 8
// bits (1).
TEST(RasterScreen, ColourRepresentationIsSetAndInquiredInThousandths) {
  RS s(small_settings());
  open_screen(s);
  EXPECT_EQ(ask(s, &RS::inquire_color_representation, {2, 0}).intout, (std::vector<int16_t>{2, 1000, 0, 0}));
  ask(s, &RS::set_color_representation, {2, 300, 1200, -5});
  // Components are limited to 0 to 1000, so 1200 is kept as 1000 and -5 as 0.
  EXPECT_EQ(ask(s, &RS::inquire_color_representation, {2, 0}).intout, (std::vector<int16_t>{2, 300, 1000, 0}));
  // 300 * 255 / 1000 = 76.5 is rounded to 77, and 77 * 1000 / 255 gives 302 on the way back.
  EXPECT_EQ(ask(s, &RS::inquire_color_representation, {2, 1}).intout, (std::vector<int16_t>{2, 302, 1000, 0}));
  EXPECT_EQ(ask(s, &RS::inquire_color_representation, {16, 0}).intout[0], -1);
  ask(s, &RS::set_color_representation, {99, 0, 0, 0});  // ignored
  // Opening again brings back the default palette, so the colour set above is gone.
  open_screen(s);
  EXPECT_EQ(ask(s, &RS::inquire_color_representation, {2, 0}).intout, (std::vector<int16_t>{2, 1000, 0, 0}));
}

TEST(RasterScreen, DefaultPaletteIsTheConventionalOne) {
  RS s(small_settings());
  open_screen(s);
  const std::vector<int16_t> want[8] = {{0, 1000, 1000, 1000}, {1, 0, 0, 0},      {2, 1000, 0, 0},
                                        {3, 0, 1000, 0},       {4, 0, 0, 1000},   {5, 0, 1000, 1000},
                                        {6, 1000, 1000, 0},    {7, 1000, 0, 1000}};
  for (int16_t i = 0; i < 8; ++i) EXPECT_EQ(ask(s, &RS::inquire_color_representation, {i, 0}).intout, want[i]);
}

TEST(RasterScreen, ClearFillsWithTheBackground) {
  RS s(small_settings());
  open_screen(s);
  ask(s, &A::set_fill_interior, {1});
  ask(s, &RS::bar, {}, {0, 0, 20000, 20000});
  ask(s, &RS::clear_workstation);
  EXPECT_TRUE(all_pixels(s.surface(), 0));
}

// The file is deleted after each check, so finding it again proves that the step in between wrote
// it.
TEST(RasterScreen, PictureIsWrittenOnUpdateOnlyWhenChangedAndNoTemporaryStays) {
  const std::string dir = temp_dir();
  const std::string out = dir + "/pic.png";
  RS s(small_settings(out));
  open_screen(s);
  EXPECT_FALSE(exists(out));
  // A freshly opened raster counts as changed, so the first update writes it although nothing was
  // drawn.
  ask(s, &RS::update_workstation);
  ASSERT_TRUE(exists(out));
  EXPECT_FALSE(exists(out + ".tmp"));
  std::remove(out.c_str());
  ask(s, &RS::update_workstation);
  EXPECT_FALSE(exists(out)) << "unchanged: not written again";
  ask(s, &RS::polyline, {}, {0, 0, 1000, 1000});
  ask(s, &RS::close_workstation);
  EXPECT_TRUE(exists(out));
  std::remove(out.c_str());
  s.shut_down();
  EXPECT_FALSE(exists(out)) << "closed: nothing left to write";

  RS t(small_settings(out));
  open_screen(t);
  ask(t, &RS::hard_copy);
  EXPECT_TRUE(exists(out));
  std::remove(out.c_str());
  ask(t, &RS::polyline, {}, {0, 0, 1000, 1000});
  // The line drawn just before has not been written yet. Opening again must save it before the
  // raster is replaced.
  open_screen(t);  // the open one is ended first
  EXPECT_TRUE(exists(out));
  std::remove(out.c_str());
  // The second open made a fresh raster that was never written, so shutting down still writes one.
  t.shut_down();
  EXPECT_TRUE(exists(out));
  std::remove(out.c_str());
  rmdir(dir.c_str());
}

TEST(RasterScreen, PictureIsAFourBitPaletteImageOfTheRaster) {
  const std::string dir = temp_dir();
  const std::string out = dir + "/pic.png";
  // With an odd width and two pixels to a byte, the last byte of every row is only half used.
  RS s(small_settings(out, 33, 17));
  open_screen(s);
  ask(s, &A::set_fill_interior, {1});
  ask(s, &A::set_fill_color, {4});
  // 16383 * 33 / 32768 is 16.5 less a little, which makes column 16 the last one filled.
  ask(s, &RS::bar, {}, {0, 0, 16383, 32767});  // the left half, 0..16
  ask(s, &RS::update_workstation);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, out.c_str()));
  EXPECT_EQ(image.width, 33u);
  EXPECT_EQ(image.height, 17u);
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
  // Asks libpng to expand the palette to RGB. It must be set before PNG_IMAGE_SIZE, which computes
  // the buffer from the format.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[2], 255);  // blue at the left
  const size_t right = (33 - 1) * 3;
  EXPECT_EQ(rgb[right], 255);
  EXPECT_EQ(rgb[right + 1], 255);  // white at the right
  // The reader above hides how the pixels are stored, so the raw header is read too. The 8-byte
  // signature, chunk length and type, width and height take 24 bytes, which puts bit depth at 24
  // and colour type at 25.
  FILE* f = std::fopen(out.c_str(), "rb");
  unsigned char header[26];
  ASSERT_EQ(std::fread(header, 1, 26, f), 26u);
  std::fclose(f);
  EXPECT_EQ(header[24], 4);  // bit depth
  EXPECT_EQ(header[25], 3);  // palette colour type
  std::remove(out.c_str());
  rmdir(dir.c_str());
}

TEST(RasterScreen, UnwritablePictureIsReportedOnce) {
  char* buf = nullptr;
  size_t len = 0;
  // The buffer and its length are only dependable after a flush or close, so they are read after
  // fclose. The buffer is then ours to free.
  FILE* diag = open_memstream(&buf, &len);
  RS s(small_settings("/nonexistent-dir/pic.png"), "", diag);
  open_screen(s);
  ask(s, &RS::update_workstation);
  // Gives the second update something new to write, so that its silence does not come merely from
  // an unchanged picture.
  ask(s, &RS::polyline, {}, {0, 0, 1000, 1000});
  ask(s, &RS::update_workstation);
  std::fclose(diag);
  const std::string said(buf, len);
  std::free(buf);
  EXPECT_NE(said.find("cannot write the picture"), std::string::npos);
  // Searches again from one character past the first match, so a second message would be found.
  EXPECT_EQ(said.find("cannot write", said.find("cannot write") + 1), std::string::npos);
}

// While a view shows the picture, each pixel names the line that painted it
// last, XOR included; clear and close forget them. Without a view nothing is
// kept.
TEST(RasterScreen, KeepsWhichLinePaintedEachPixelOnlyWhileAViewShowsIt) {
  using driver::OriginTable;
  OriginTable table;
  RS headless(small_settings());
  headless.set_origins(&table);
  open_screen(headless);
  table.enter_typed("bar 0,0 32767,32767");
  ask(headless, &RS::bar, {}, {0, 0, 32767, 32767});
  // The bar was drawn, but without a view its origin was not kept.
  EXPECT_EQ(headless.origin_at({10, 10}), OriginTable::kNone);

  FakeView view;
  RS s(small_settings());
  s.set_view(&view);
  s.set_origins(&table);
  open_screen(s);
  ask(s, &A::set_fill_interior, {1});
  table.enter_file("g.vel");
  // The line is entered before the request, so the table's current origin is this line's while the
  // shape is drawn. That origin is returned for comparison with origin_at().
  auto line = [&](uint32_t number, ScreenEntry fn, const std::vector<int16_t>& points) {
    table.enter_line("a line", number);
    ask(s, fn, {}, points);
    return table.current();
  };
  const uint32_t whole = line(1, &RS::bar, {0, 0, 32767, 32767});
  const uint32_t left = line(2, &RS::bar, {0, 0, 16000, 32767});
  ask(s, &A::set_writing_mode, {3});
  const uint32_t across = line(3, &RS::polyline, {0, 16000, 32767, 16000});
  // x = 16000 falls in column 16000 * 160 / 32768 = 78, so the second bar covers column 10 but not
  // column 150, which keeps the first bar's origin.
  EXPECT_EQ(s.origin_at({10, 10}), left);
  EXPECT_EQ(s.origin_at({150, 10}), whole);
  // Searches for the line's row, so the test does not depend on how y = 16000 is rounded.
  int row = 0;
  while (row < 120 && s.origin_at({150, row}) != across) ++row;
  ASSERT_LT(row, 120) << "the XOR line marks what it flips";
  EXPECT_EQ(s.origin_at({10, row}), across);
  EXPECT_EQ(s.origin_at({160, row}), OriginTable::kNone) << "beyond the picture";

  ask(s, &RS::clear_workstation);
  EXPECT_EQ(s.origin_at({10, 10}), OriginTable::kNone);
  EXPECT_EQ(s.origin_at({150, row}), OriginTable::kNone);
  // Draws once more after the clear, so that the close has origins to forget.
  line(4, &RS::bar, {0, 0, 32767, 32767});
  ask(s, &RS::close_workstation);
  EXPECT_EQ(s.origin_at({10, 10}), OriginTable::kNone);
}

}  // namespace
}  // namespace vel::testing

namespace vel::testing {
namespace {

int inked(const driver::Picture& p) {
  int n = 0;
  for (int i = 0; i < p.width * p.height; ++i) n += p.indices[i] != 0;
  return n;
}

TEST(RasterScreen, EchoIsDrawnOnACopyInTheTextAttributesAndLeavesTheRasterAlone) {
  RS s(small_settings());
  const unsigned char text[] = {'H', 'i'};
  EXPECT_EQ(s.echo(text, 100, 100).indices, nullptr) << "nothing to echo on before the open";
  open_screen(s);
  ask(s, &A::set_text_color, {2});
  // Taken before the echo, to show later that the echo did not count as a change to the raster.
  const uint64_t changes = s.surface().changes;
  const driver::Picture with = s.echo(text, 1000, 16000);
  ASSERT_EQ(with.width, 160);
  ASSERT_EQ(with.height, 120);
  EXPECT_GT(inked(with), 10);
  // The raster is blank, so every pixel that is not 0 comes from the echo and must have the text
  // colour.
  for (int i = 0; i < with.width * with.height; ++i) {
    if (with.indices[i] != 0) {
      EXPECT_EQ(with.indices[i], 2);
    }
  }
  EXPECT_TRUE(all_pixels(s.surface(), 0));
  EXPECT_EQ(s.surface().changes, changes);
  // An empty text must show no ink. If the earlier copy were reused, the letters of the first echo
  // would still be there.
  EXPECT_EQ(inked(s.echo({}, 1000, 16000)), 0) << "each echo starts again from the raster";
}

}  // namespace
}  // namespace vel::testing
