#pragma once
// A front end's view lent to a session: the session closing its workstation
// (a file's clo, the end of the session) leaves the view open with the
// picture on it, so a watch's window neither closes nor opens again between
// runs and the test page's stays up until it is dismissed.

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/view/view.hpp"

namespace vel::cli {

class HeldView final : public driver::View {
 public:
  // before_close: told while the session's screen still has its picture,
  // each time the session closes the workstation.
  explicit HeldView(driver::View& view, std::function<void()> before_close = {})
      : view_(view), before_close_(std::move(before_close)) {}

  bool open(int width, int height) override {
    in_use_ = view_.open(width, height);
    return in_use_;
  }
  void close() override {
    if (in_use_ && before_close_) before_close_();
    in_use_ = false;
  }
  bool is_open() const override { return in_use_ && view_.is_open(); }
  driver::PictureSize size() const override { return view_.size(); }
  void show(const driver::Picture& picture, bool now) override { view_.show(picture, now); }
  void flush() override { view_.flush(); }
  bool idle() override { return view_.idle(); }
  void show_echo(const driver::Picture* echo) override { view_.show_echo(echo); }
  void set_crosshair(driver::Crosshair which, bool shown, driver::PicturePoint at) override {
    view_.set_crosshair(which, shown, at);
  }
  void set_overlay(const driver::Overlay* overlay) override { view_.set_overlay(overlay); }
  void set_title(const char* title) override { view_.set_title(title); }
  bool poll_event(driver::ViewEvent& event) override { return view_.poll_event(event); }
  void wait_event(driver::ViewEvent& event) override { view_.wait_event(event); }
  bool take_event(bool (*wanted)(const driver::ViewEvent&), driver::ViewEvent& event) override {
    return view_.take_event(wanted, event);
  }
  void discard_events() override { view_.discard_events(); }
  bool pointer(driver::PicturePoint& at) const override { return view_.pointer(at); }
  // Each session offers its files again: the view is offered each name once.
  SessionLink* session_link() override {
    link_.view = view_.session_link();
    return link_.view != nullptr ? &link_ : nullptr;
  }

  // Between sessions the view is the front end's own.
  void end_run() { in_use_ = false; }

 private:
  struct OnceOfferedLink final : SessionLink {
    void console_output(const char* bytes, size_t length) override { view->console_output(bytes, length); }
    bool has_line() const override { return view->has_line(); }
    bool next_line(std::string& line) override { return view->next_line(line); }
    void offer_download(const char* name, const char* path) override {
      std::pair<std::string, std::string> offer(name, path);
      if (std::find(offered.begin(), offered.end(), offer) != offered.end()) return;
      offered.push_back(std::move(offer));
      view->offer_download(name, path);
    }
    SessionLink* view = nullptr;
    std::vector<std::pair<std::string, std::string>> offered;
  };
  driver::View& view_;
  OnceOfferedLink link_;
  std::function<void()> before_close_;
  bool in_use_ = false;
};

}  // namespace vel::cli
