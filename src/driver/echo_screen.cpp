#include "driver/echo_screen.hpp"

namespace vel::driver {

// Character width and height, then cell width and height.
void EchoScreen::set_character_height(const Request& q, Reply& r) {
  const int16_t h = q.y(0);
  r.point(h, h);
  r.point(h, h);
}

void EchoScreen::inquire_color_representation(const Request& q, Reply& r) {
  r.word(q.word(0));
  r.word(0);
  r.word(0);
  r.word(0);
}

}  // namespace vel::driver
