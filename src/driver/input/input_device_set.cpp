/*
 * Answers input requests by offering them to a list of sources in order, and keeps the last
 * locator position, valuator value and choice between requests. In request mode a source's answer
 * is stored, then sent. In sample mode the valuator and choice reply from the stored value alone,
 * while the locator first lets a source update its position. A request that no source answers
 * leaves by a ProgramExit exception before the stored values or the reply change.
 */
#include "driver/input/input_device_set.hpp"

#include <algorithm>

#include "platform/program_exit.hpp"

namespace vel::driver::input {

namespace {
constexpr int16_t kDevice = 1;
}  // namespace

void InputDeviceSet::no_input(DeviceClass device) {
  std::fprintf(err_, "vel: no input for the %s request\n", device_name(device));
  std::fflush(err_);
  throw ProgramExit{0};
}

void InputDeviceSet::locator(const Request& q, Reply& r) {
  if (q.word(0) != kDevice) return;
  if (!sampling(DeviceClass::locator)) {
    // The request's point is where the input starts; without one, where the
    // locator last was.
    int16_t x = q.point_count() > 0 ? q.x(0) : x_;
    int16_t y = q.point_count() > 0 ? q.y(0) : y_;
    int16_t key = 0;
    // The search stops at the first source that answers, so those after it keep their input for a
    // later request. Sources work on local copies; x_ and y_ change only once there is an answer.
    const bool answered = std::any_of(sources_.begin(), sources_.end(),
                                      [&](InputSource* s) { return s->locator(x, y, key); });
    if (!answered) no_input(DeviceClass::locator);
    x_ = x;
    y_ = y;
    r.word(key);
  } else {
    for (InputSource* s : sources_) {
      // Set afresh for each source, so that whatever a source wrote before returning false is
      // dropped. When none can be sampled, the stored position is sent.
      int16_t x = x_, y = y_, key = 0;
      bool has_key = false;
      if (!s->sample_locator(x, y, key, has_key)) continue;
      x_ = x;
      y_ = y;
      if (has_key) r.word(key);
      break;
    }
  }
  r.point(x_, y_);
}

void InputDeviceSet::read_number(DeviceClass device, const Request& q, Reply& r, int16_t& current) {
  if (q.word(0) != kDevice) return;
  if (!sampling(device)) {
    // The source starts from the request's own initial value; the stored one is only replaced.
    int16_t value = q.word(1);
    const bool answered = std::any_of(sources_.begin(), sources_.end(),
                                      [&](InputSource* s) { return s->number(device, value); });
    if (!answered) no_input(device);
    current = value;
  }
  r.word(current);
}

void InputDeviceSet::valuator(const Request& q, Reply& r) { read_number(DeviceClass::valuator, q, r, value_); }

void InputDeviceSet::choice(const Request& q, Reply& r) { read_number(DeviceClass::choice, q, r, choice_); }

// At most the maximum length asked for, what INTOUT holds, and what the
// binding's string buffer takes. A maximum of 0 or less still takes its
// answer (one script line, one typed line), so every request in request mode
// uses exactly one, and replies with no words.
void InputDeviceSet::string(const Request& q, Reply& r) {
  if (q.word(0) != kDevice || sampling(DeviceClass::string)) return;
  const int asked = q.word(1);
  // Asking for 500 gives at most 131, the size of text_; the reply's capacity can lower that
  // further.
  const size_t limit = std::min(
      {asked <= 0 ? size_t{0} : static_cast<size_t>(asked), r.word_capacity(), kLongestString});
  const bool echo = q.word(2) != 0;
  const std::span<unsigned char> text(text_, limit);
  size_t length = 0;
  const bool answered = std::any_of(sources_.begin(), sources_.end(),
                                    [&](InputSource* s) { return s->string(text, echo, length); });
  if (!answered) no_input(DeviceClass::string);
  // The min keeps the reply within limit even when a source reports a greater length.
  for (size_t i = 0; i < std::min(length, limit); ++i) r.word(static_cast<int16_t>(text_[i]));
}

void InputDeviceSet::set_input_mode(const Request& q, Reply& r) {
  const int16_t device = q.word(0);
  const int16_t mode = q.word(1);
  if (device < 1 || device > 4) {
    r.word(static_cast<int16_t>(InputMode::request));
    return;
  }
  // Classes count from 1 and the array from 0: choice, 3, is modes_[2]. The range check above
  // keeps the index within 0 to 3.
  InputMode& m = modes_[static_cast<size_t>(device) - 1];
  if (mode == 1 || mode == 2) m = static_cast<InputMode>(mode);
  r.word(static_cast<int16_t>(m));
}

void InputDeviceSet::set_locator_echo(const Request& q, Reply&) {
  const int16_t w = q.word(0);
  const bool known = w >= word(LocatorEcho::crosshair) && w <= word(LocatorEcho::rectangle);
  const LocatorEcho echo = known ? static_cast<LocatorEcho>(w) : LocatorEcho::crosshair;
  for (InputSource* s : sources_) s->set_locator_echo(echo, q.ptsin);
}

}  // namespace vel::driver::input
