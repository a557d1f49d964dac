/* The picture shrunk for a window smaller than it. Each pixel of the smaller
   picture stands for a box of the larger one's pixels and takes, of the
   box's colours, the one farthest from the background (the picture's colour
   index 0). Keeping one pixel of each box, as nearest scaling does, drops
   whole rows and columns, and with them lines one pixel wide and the strokes
   of small text; this keeps every one that differs from the background.
   Plain C, for the window module and its tests alike. */
#ifndef VEL_WINDOW_SHRINK_H
#define VEL_WINDOW_SHRINK_H

/* How far apart two 0x..RRGGBB colours are: the squared distance. */
static inline int vel_color_distance(unsigned int a, unsigned int b) {
  const int r = (int)((a >> 16) & 0xFFu) - (int)((b >> 16) & 0xFFu);
  const int g = (int)((a >> 8) & 0xFFu) - (int)((b >> 8) & 0xFFu);
  const int l = (int)(a & 0xFFu) - (int)(b & 0xFFu);
  return r * r + g * g + l * l;
}

/* src: width x height pixels, row 0 at the top; dst: to_width x to_height
   pixels, at least 1 and at most the source's size each way. The boxes
   split the source with nothing left over, so every source pixel counts.
   Ties go to the box's first pixel in reading order. */
static inline void vel_shrink(const unsigned int* src, int width, int height, unsigned int background,
                              unsigned int* dst, int to_width, int to_height) {
  for (int dy = 0; dy < to_height; ++dy) {
    const int y0 = (int)((long long)dy * height / to_height);
    const int y1 = (int)((long long)(dy + 1) * height / to_height);
    for (int dx = 0; dx < to_width; ++dx) {
      const int x0 = (int)((long long)dx * width / to_width);
      const int x1 = (int)((long long)(dx + 1) * width / to_width);
      unsigned int kept = src[(long long)y0 * width + x0];
      int farthest = vel_color_distance(kept, background);
      for (int y = y0; y < y1; ++y) {
        const unsigned int* row = src + (long long)y * width;
        for (int x = x0; x < x1; ++x) {
          const int d = vel_color_distance(row[x], background);
          if (d > farthest) {
            farthest = d;
            kept = row[x];
          }
        }
      }
      dst[(long long)dy * to_width + dx] = kept;
    }
  }
}

#endif
