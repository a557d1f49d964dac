/* The benchmark's third peer: the same command file drawn in C with cairo,
 * as a programmer who wanted it fast would write it: read the file line by
 * line, keep the colours, the line width and the interior, and draw each
 * primitive on a 24-bit image with anti-aliasing off (each pixel is in or
 * out, as vel's are), then write the PNG with cairo.
 *
 * What it draws differently: line types, fill patterns and hatches are not
 * imitated (every line is solid, every interior solid); a 1-pixel line is
 * cairo's 1-pixel-wide stroke through the pixel centres, not a Bresenham
 * line; a 3-pixel line has butt ends and mitred joins; text is cairo's toy
 * font (sans) at about the bitmap font's size.
 * Usage: cairo_draw COMMAND-FILE OUTPUT.png [WIDTH HEIGHT]
 */
#include <cairo.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* vel's default palette, by index, 0..255 per component. */
static const unsigned char kPalette[16][3] = {{255, 255, 255}, {0, 0, 0},       {255, 0, 0},   {0, 255, 0},
                                              {0, 0, 255},     {0, 255, 255},   {255, 255, 0}, {255, 0, 255},
                                              {191, 191, 191}, {128, 128, 128}, {128, 0, 0},   {0, 128, 0},
                                              {0, 0, 128},     {0, 128, 128},   {128, 128, 0}, {128, 0, 128}};

static int width = 1024, height = 768;

static void set_colour(cairo_t* cr, int index) {
  cairo_set_source_rgb(cr, kPalette[index][0] / 255.0, kPalette[index][1] / 255.0, kPalette[index][2] / 255.0);
}

/* The next point "x,y" of s as a pixel centre; s moves past it. 0 at the end. */
static int point(char** s, double* x, double* y) {
  char* p = *s;
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return 0;
  long px = strtol(p, &p, 10);
  if (*p != ',') return 0;
  long py = strtol(p + 1, &p, 10);
  *x = (double)(px * width >> 15) + 0.5;
  *y = (double)(height - 1 - (py * height >> 15)) + 0.5;
  *s = p;
  return 1;
}

static int colour_of(const char* s) {
  int c = atoi(s);
  return c >= 0 && c < 16 ? c : 1;
}

/* The path of the points that follow, closed or not; how many there were. */
static int path(cairo_t* cr, char* rest) {
  double x, y;
  int n = 0;
  cairo_new_path(cr);
  while (point(&rest, &x, &y)) {
    if (n++ == 0) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
  }
  return n;
}

/* An area's interior and, when hollow, its outline: the current path. */
static void area(cairo_t* cr, int hollow, int fill_colour) {
  if (hollow) {
    set_colour(cr, 0);
    cairo_fill_preserve(cr);
    set_colour(cr, fill_colour);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  } else {
    set_colour(cr, fill_colour);
    cairo_fill(cr);
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: cairo_draw COMMAND-FILE OUTPUT.png [WIDTH HEIGHT]\n");
    return 2;
  }
  if (argc > 4) {
    width = atoi(argv[3]);
    height = atoi(argv[4]);
  }
  FILE* f = fopen(argv[1], "r");
  if (f == NULL) {
    perror(argv[1]);
    return 1;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  cairo_font_options_t* fonts = cairo_font_options_create();
  cairo_font_options_set_antialias(fonts, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(cr, fonts);
  set_colour(cr, 0);
  cairo_paint(cr);

  int line_colour = 1, fill_colour = 1, text_colour = 1, line_width = 1, hollow = 1;
  char line[1024];
  while (fgets(line, sizeof line, f) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    char* rest = line + 3;
    if (*rest == ' ') ++rest;
    if (strncmp(line, "lin", 3) == 0) {
      if (path(cr, rest) < 2) continue;
      set_colour(cr, line_colour);
      cairo_set_line_width(cr, line_width);
      cairo_stroke(cr);
    } else if (strncmp(line, "fil", 3) == 0) {
      if (path(cr, rest) < 3) continue;
      cairo_close_path(cr);
      area(cr, hollow, fill_colour);
    } else if (strncmp(line, "cir", 3) == 0) {
      double x, y;
      if (!point(&rest, &x, &y)) continue;
      const double r = (double)(strtol(rest, NULL, 10) * width >> 15);
      cairo_new_path(cr);
      cairo_arc(cr, x, y, r, 0, 2 * M_PI);
      area(cr, hollow, fill_colour);
    } else if (strncmp(line, "bar", 3) == 0) {
      double x0, y0, x1, y1;
      if (!point(&rest, &x0, &y0) || !point(&rest, &x1, &y1)) continue;
      cairo_new_path(cr);
      cairo_rectangle(cr, fmin(x0, x1), fmin(y0, y1), fabs(x1 - x0), fabs(y1 - y0));
      area(cr, hollow, fill_colour);
    } else if (strncmp(line, "tex", 3) == 0) {
      double x, y;
      if (!point(&rest, &x, &y)) continue;
      const char* text = strstr(rest, " /");
      if (text == NULL) continue;
      set_colour(cr, text_colour);
      cairo_move_to(cr, x, y);
      cairo_show_text(cr, text + 2);
    } else if (strncmp(line, "lco", 3) == 0) {
      line_colour = colour_of(rest);
    } else if (strncmp(line, "fco", 3) == 0) {
      fill_colour = colour_of(rest);
    } else if (strncmp(line, "tco", 3) == 0) {
      text_colour = colour_of(rest);
    } else if (strncmp(line, "lwi", 3) == 0) {
      int px = (atoi(rest) * width + 16384) >> 15;
      if (px < 1) px = 1;
      line_width = px % 2 ? px : px - 1;
    } else if (strncmp(line, "fin", 3) == 0) {
      hollow = atoi(rest) == 0;
    }
  }
  fclose(f);
  cairo_font_options_destroy(fonts);
  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    fprintf(stderr, "%s: %s\n", argv[2], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
