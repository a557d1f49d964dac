#pragma once
// Scripted locator and string replies for sketch mode on the fake driver,
// and a short readable form of the requests that sketch mode makes. The
// locator echo escapes only tell a view what to show while the locator
// waits; the fixture keeps them apart from the drawing and input requests.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/interpreter.hpp"
#include "support/fake_driver.hpp"
#include "support/interpreter_fixture.hpp"

namespace vel::testing {

inline constexpr int kReturn = 13;
inline constexpr int kSpace = 32;

class SketchScript {
 public:
  // Answers the locator and string requests of `driver` from the script;
  // running out of script fails the test instead of spinning for ever.
  explicit SketchScript(FakeDriver& driver) {
    driver.responder = [this](const RecordedRequest& r) { return answer(r); };
  }

  // The locator request ends with `key` at (x, y).
  SketchScript& at(int x, int y, int key) {
    const Point p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    locator_.push_back({static_cast<int16_t>(key), p});
    return *this;
  }
  // The locator request ends with `key` where it started.
  SketchScript& stay(int key) {
    locator_.push_back({static_cast<int16_t>(key), std::nullopt});
    return *this;
  }
  // The locator request comes back at once with (x, y) and no key word, as
  // in sample mode.
  SketchScript& sample(int x, int y) {
    locator_.push_back({0, Point{static_cast<int16_t>(x), static_cast<int16_t>(y)}, false});
    return *this;
  }
  // The next string request returns one word per character of s.
  SketchScript& string(const std::string& s) {
    strings_.push_back(s);
    return *this;
  }

 private:
  struct Point {
    int16_t x, y;
  };
  struct Locator {
    int16_t key;
    std::optional<Point> at;
    bool has_key = true;
  };

  ScriptedReply answer(const RecordedRequest& r) {
    if (r.opcode() == 28) {
      if (locator_.empty()) throw std::runtime_error("locator script ran out");
      const Locator l = locator_.front();
      locator_.pop_front();
      const Point p = l.at ? *l.at : Point{r.ptsin.at(0), r.ptsin.at(1)};
      if (!l.has_key) return {{}, {p.x, p.y}};
      return {{l.key}, {p.x, p.y}};
    }
    if (r.opcode() == 31) {
      if (strings_.empty()) throw std::runtime_error("string script ran out");
      ScriptedReply reply;
      for (unsigned char c : strings_.front()) reply.intout.push_back(c);
      strings_.pop_front();
      return reply;
    }
    return {};
  }

  std::deque<Locator> locator_;
  std::deque<std::string> strings_;
};

inline std::string join(const std::vector<int16_t>& words) {
  std::string s;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) s += ',';
    s += std::to_string(words[i]);
  }
  return s;
}

// One request as a short line, e.g. "wmode 3", "marker 100,200",
// "polyline 2: 1,2,3,4".
inline std::string describe(const RecordedRequest& r) {
  const int16_t count = r.contrl[1];
  switch (r.opcode()) {
    case 6: return "polyline " + std::to_string(count) + ": " + join(r.ptsin);
    case 7: return "marker " + std::to_string(count) + ": " + join(r.ptsin);
    case 8: {
      std::string text;
      for (int i = 0; i < r.contrl[3] && i < static_cast<int>(r.intin.size()); ++i) {
        text += static_cast<char>(r.intin[static_cast<size_t>(i)]);
      }
      return "text " + join(r.ptsin) + " /" + text;
    }
    case 9: return "fill " + std::to_string(count) + ": " + join(r.ptsin);
    case 11:
      if (r.sub() == 1) return "bar " + join(r.ptsin);
      if (r.sub() == 4) return "circle " + join(r.ptsin);
      return "gdp " + std::to_string(r.sub());
    case 18: return "mtype " + std::to_string(r.intin.at(0));
    case 19: return "mscale " + join(r.ptsin);
    case 28: return "locator " + join(r.ptsin);
    case 31: return "string " + join({r.intin.begin(), r.intin.begin() + 3});
    case 32: return "wmode " + std::to_string(r.intin.at(0));
    case 5:
      if (r.sub() == 100) return "echo " + std::to_string(r.intin.at(0)) + ": " + join(r.ptsin);
      return "escape " + std::to_string(r.sub());
    default: return "op " + std::to_string(r.opcode());
  }
}

inline bool is_locator_echo(const RecordedRequest& r) { return r.opcode() == 5 && r.sub() == 100; }

// The requests without the locator echoes, or (echoes) only those.
inline std::vector<std::string> describe_all(const std::vector<RecordedRequest>& requests, bool echoes = false) {
  std::vector<std::string> out;
  for (const auto& r : requests) {
    if (is_locator_echo(r) == echoes) out.push_back(describe(r));
  }
  return out;
}

// The three requests of one point marker toggle.
inline std::vector<std::string> toggle(int x, int y) {
  return {"wmode 3", "marker 1: " + std::to_string(x) + "," + std::to_string(y), "wmode 2"};
}

// A fresh interpreter with a save file behind it and a sketch script.
struct SketchFixture {
  SketchFixture() { in().main.save_file = File(std::tmpfile()); }

  Interpreter& in() { return f.in; }
  void record(bool on) { in().main.save_mode = on ? SaveMode::kRecording : SaveMode::kOff; }
  std::string saved() {
    std::FILE* file = in().main.save_file.get();
    std::fflush(file);
    std::rewind(file);
    std::string s;
    for (int c; (c = std::fgetc(file)) != EOF;) s += static_cast<char>(c);
    return s;
  }
  std::vector<std::string> requests() const { return describe_all(f.driver.requests); }
  std::vector<std::string> echoes() const { return describe_all(f.driver.requests, true); }
  // Everything, the echoes in their places.
  std::vector<std::string> everything() const {
    std::vector<std::string> out;
    for (const auto& r : f.driver.requests) out.push_back(describe(r));
    return out;
  }
  // The requests from the first locator request on, when the entry requests
  // are not the point of the test.
  std::vector<std::string> after_entry() const {
    auto all = requests();
    return {all.begin() + 2, all.end()};
  }

  InterpreterFixture f;
  SketchScript script{f.driver};
};

}  // namespace vel::testing
