/*
 * Queues scripted events and records what the code under test does to the view. Calls such as
 * key() and press() append to one queue, which poll_event, wait_event and take_event draw from, so
 * events must be queued before the code asks for them. Calls on the view leave counters, last
 * values or growing lists in public members for the test to inspect, while open state, size and
 * pointer position come back through the interface's own queries.
 */
#pragma once
// A view for tests: records what it was shown and hands out scripted events.
// Running out of events ends the program as closing the view would, so a
// test that waits for more than it scripted fails instead of hanging.

#include <deque>
#include <string>
#include <vector>

#include "driver/view/view.hpp"
#include "platform/program_exit.hpp"

namespace vel::testing {

class FakeView final : public driver::View {
 public:
  using Event = driver::ViewEvent;
  using Kind = driver::ViewEvent::Kind;

  bool open(int width, int height) override {
    open_ = true;
    size_ = {width, height};
    ++opens;
    return true;
  }
  void close() override { open_ = false; }
  bool is_open() const override { return open_; }
  driver::PictureSize size() const override { return size_; }
  void show(const driver::Picture& p, bool now) override {
    picture = p;
    if (now) ++shown_now;
  }
  void flush() override { ++flushes; }
  // The answer comes from closed, which the test sets; close() clears open_ alone and does not
  // make this false.
  bool idle() override {
    ++idles;
    return !closed;
  }
  void show_echo(const driver::Picture* e) override {
    echoing = e != nullptr;
    if (e != nullptr) echoes.push_back(*e);
  }
  void set_crosshair(driver::Crosshair which, bool shown, driver::PicturePoint at) override {
    auto& c = which == driver::Crosshair::locator ? locator : cursor;
    c = {shown, at};
  }
  void set_overlay(const driver::Overlay* o) override {
    overlaid = o != nullptr;
    if (o != nullptr) overlays.push_back(*o);
  }
  void set_title(const char* t) override { titles.emplace_back(t); }
  bool poll_event(Event& e) override {
    if (events.empty()) return false;
    e = events.front();
    events.pop_front();
    // The pointer follows events taken here, also by way of wait_event; take_event leaves it where
    // it was.
    if (e.kind == Kind::move || e.kind == Kind::press) pointer_ = e.at, seen_ = true;
    return true;
  }
  void wait_event(Event& e) override {
    if (!poll_event(e)) throw ProgramExit{99};
  }
  bool take_event(bool (*wanted)(const Event&), Event& e) override {
    for (auto it = events.begin(); it != events.end(); ++it) {
      if (!wanted(*it)) continue;
      e = *it;
      // Erasing invalidates the iterators, so the loop must end here. Events skipped on the way
      // keep their order.
      events.erase(it);
      return true;
    }
    return false;
  }
  // Counts the call but leaves the scripted queue as it is, so later events still arrive.
  void discard_events() override { ++discards; }
  bool pointer(driver::PicturePoint& at) const override {
    // Until a move or press has been polled, at keeps the caller's value.
    if (seen_) at = pointer_;
    return seen_;
  }
  SessionLink* session_link() override { return link; }

  // Scripting.
  void key(uint16_t code) { events.push_back(Event{.kind = Kind::key, .code = code}); }
  void keys(const std::string& text) {
    // Unsigned, so that bytes above 127 keep their value: 0xE9 gives code 233, where a signed char
    // would give -23, converted to 65513.
    for (unsigned char c : text) key(c);
  }
  void named(driver::NamedKey k, bool shift = false) {
    events.push_back(Event{.kind = Kind::key, .named = k, .shift = shift});
  }
  void move(int x, int y) { events.push_back(Event{.kind = Kind::move, .at = {x, y}}); }
  void press(int button, int x, int y) { events.push_back(Event{.kind = Kind::press, .button = button, .at = {x, y}}); }

  struct Cross {
    bool shown = false;
    driver::PicturePoint at;
  };
  std::deque<Event> events;
  driver::Picture picture;
  std::vector<driver::Picture> echoes;
  std::vector<std::string> titles;
  Cross locator, cursor;
  bool echoing = false;
  bool overlaid = false;
  std::vector<driver::Overlay> overlays;  // each one set, in order
  bool closed = false;                    // what idle reports
  SessionLink* link = nullptr;            // the console it carries, if any
  int opens = 0, shown_now = 0, flushes = 0, idles = 0, discards = 0;

 private:
  bool open_ = false;
  bool seen_ = false;
  driver::PictureSize size_;
  driver::PicturePoint pointer_;
};

}  // namespace vel::testing
