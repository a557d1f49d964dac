/*
 * Turns a click on the view into a sentence about the line that painted that pixel, printed to the
 * stream and set as the title; idle runs the view and answers the clicks waiting there.
 */
#include "driver/origins/origin_probe.hpp"

namespace vel::driver {

std::string OriginProbe::describe(PicturePoint at) const {
  const uint32_t origin = pixels_.origin_at(at);
  OriginTable::Line line;
  // find fails for kNone and kUnkept alike, and only kNone means an unpainted pixel.
  if (!table_.find(origin, line)) {
    if (origin == OriginTable::kNone) return "nothing drawn here since the workstation was opened or cleared";
    return "drawn by a line no longer named: more than " + std::to_string(OriginTable::kMaxLines) +
           " different lines ran";
  }
  if (line.file.empty()) return "drawn by a line typed at the prompt: " + std::string(line.text);
  return "drawn by " + std::string(line.file) + ":" + std::to_string(line.number) + ": " + std::string(line.text);
}

void OriginProbe::answer(PicturePoint at) {
  const std::string title = "vel: " + describe(at);
  std::fprintf(out_, "%s\n", title.c_str());
  std::fflush(out_);
  view_.set_title(title.c_str());
}

bool OriginProbe::idle() {
  const bool open = view_.idle();
  ViewEvent e;
  while (open && view_.take_event(wanted, e)) answer(e.at);
  return open;
}

}  // namespace vel::driver
