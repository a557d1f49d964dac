// One workstation answering, the same requests drawn by its mirrors.
#include "driver/mirrored_workstation.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/looks/attribute_answers.hpp"

namespace vel::driver {
namespace {

// Logs each request it takes as "name:entry word0", and opens only its ids.
class Recorder final : public Workstation {
 public:
  // Members are built in declaration order, so traits_ and font_ are ready before answers_ takes
  // them. first_id and first_id + 9 bound the ids it opens: made with 1, the screen takes 5 and
  // refuses 50.
  Recorder(std::string name, int first_id, uint8_t modes, std::vector<std::string>& log)
      : name_(std::move(name)),
        log_(log),
        traits_{first_id, first_id + 9, false, 265, true, modes, 0, 0, 0, 0},
        answers_(traits_, looks::Mapping{100, 100}, font_) {}

  void open_workstation(const Request& q, Reply& r) override {
    note("open", q);
    if (!answers_.traits().opens(q.word(0))) {
      r.result = -1;
      return;
    }
    answers_.open(q, r);
  }
#define RECORDED(entry) \
  void entry(const Request& q, Reply&) override { note(#entry, q); }
  RECORDED(close_workstation)
  RECORDED(clear_workstation)
  RECORDED(update_workstation)
  RECORDED(polyline)
  RECORDED(polymarker)
  RECORDED(text)
  RECORDED(fill_area)
  RECORDED(cell_array)
  RECORDED(bar)
  RECORDED(arc)
  RECORDED(pie_slice)
  RECORDED(circle)
  RECORDED(graphic_characters)
  RECORDED(set_color_representation)
  RECORDED(hard_copy)
  RECORDED(place_graphic_cursor)
  RECORDED(remove_graphic_cursor)
#undef RECORDED
  void inquire_color_representation(const Request& q, Reply& r) override {
    note("inquire", q);
    r.word(42);
  }
  looks::AttributeAnswers& attributes() override { return answers_; }
  void shut_down() override { log_.push_back(name_ + std::string(":shut_down")); }
  void unwritten_outputs(std::vector<std::string>& paths) const override {
    if (!unwritten.empty()) paths.push_back(unwritten);
  }

  std::string unwritten;  // the file whose last write failed, "" for none

 private:
  void note(const char* entry, const Request& q) {
    std::string line = name_;
    line += ':';
    line += entry;
    // word(0) is read only when there are input words: a bar sent without any logs as
    // "screen:bar", an inquiry of 3 as "screen:inquire 3".
    if (!q.intin.empty()) line.append(" ").append(std::to_string(q.word(0)));
    log_.push_back(std::move(line));
  }
  std::string name_;
  // The recorders of a fixture share one log, which puts their calls in a single order the tests
  // can compare.
  std::vector<std::string>& log_;
  looks::DeviceTraits traits_;
  looks::StrokeFont font_;
  looks::AttributeAnswers answers_;
};

struct Sent {
  std::vector<int16_t> words;
  int16_t result = 0;
};

// Calls one entry with fresh input words and reply buffers and returns copies of what was
// answered, since the buffers end with the call.
template <class Entry>
Sent send(MirroredWorkstation& w, Entry entry, std::vector<int16_t> intin = {}) {
  std::array<int16_t, 64> out{};
  std::array<int16_t, 16> pts{};
  Reply r(out, pts);
  Request q;
  q.intin = intin;
  // A setter of AttributeAnswers is no member of the workstation, so it goes through
  // set_attribute. The choice has to be made at compile time because w.*entry would not compile
  // for such a pointer.
  if constexpr (std::is_same_v<Entry, Workstation::AttributeSetting>) w.set_attribute(entry, q, r);
  else (w.*entry)(q, r);
  return {std::vector<int16_t>(r.intout().begin(), r.intout().end()), r.result};
}

constexpr uint8_t kEvery = looks::kEveryMode;
constexpr uint8_t kPaper = looks::mode_bit(looks::WritingMode::kReplace) |
                           looks::mode_bit(looks::WritingMode::kTransparent);

struct Fixture {
  // Declared ahead of the recorders, which hold a reference to it.
  std::vector<std::string> log;
  Recorder screen{"screen", 1, kEvery, log}, pdf{"pdf", 21, kPaper, log}, svg{"svg", 31, kPaper, log},
      png{"png", 1, kEvery, log};
  char* said = nullptr;
  size_t said_size = 0;
  // The stream stores its buffer and length through these pointers, so said and said_size must be
  // initialised before it opens.
  std::FILE* err = open_memstream(&said, &said_size);
  ~Fixture() {
    // Closing comes first: fclose still flushes into the buffer, which is then ours to free.
    std::fclose(err);
    std::free(said);
  }
  std::string diagnostics() {
    // said and said_size are current only after a flush.
    std::fflush(err);
    return std::string(said, said_size);
  }
};

TEST(MirroredWorkstation, MirrorsOpenAsThemselvesAndDrawWhatTheAnsweringOneDraws) {
  Fixture f;
  MirroredWorkstation w(f.screen, true, f.err);
  w.add(f.pdf, 21, "a.pdf", true);
  w.add(f.png, 1, "b.png", false);
  send(w, &Workstation::polyline);  // before the open: nothing to mirror
  EXPECT_EQ(send(w, &Workstation::open_workstation, {5}).result, 0);
  EXPECT_EQ(send(w, &Workstation::open_workstation, {50}).result, -1) << "refused: the mirrors stay as they are";
  // Inquiries and the cursor stay with the answering one: the log below holds no pdf or png line
  // for them.
  const Sent inquired = send(w, &Workstation::inquire_color_representation, {3});
  EXPECT_EQ(inquired.words, std::vector<int16_t>{42});
  send(w, &Workstation::bar);
  send(w, &Workstation::place_graphic_cursor);
  send(w, &Workstation::update_workstation);
  // Mirrors follow the answering one in the order they were added, and open with the ids given to
  // add, 21 and 1, not with the 5 that was sent.
  EXPECT_EQ(f.log, (std::vector<std::string>{"screen:polyline", "screen:open 5", "pdf:open 21", "png:open 1",
                                             "screen:open 50", "screen:inquire 3", "screen:bar", "pdf:bar", "png:bar",
                                             "screen:place_graphic_cursor", "screen:update_workstation",
                                             "pdf:update_workstation", "png:update_workstation"}));
  EXPECT_EQ(f.diagnostics(), "");
}

// Nothing shows or writes the answering one's drawing: it only replies.
TEST(MirroredWorkstation, AnAnsweringOneThatDoesNotDrawOnlyReplies) {
  Fixture f;
  // With false the pdf still takes open, close and shut_down, but the log has no pdf line for
  // circle or hard_copy.
  MirroredWorkstation w(f.pdf, false, f.err);
  w.add(f.png, 1, "out.png", false);
  const Sent opened = send(w, &Workstation::open_workstation, {21});
  EXPECT_EQ(opened.result, 0);
  EXPECT_EQ(opened.words.size(), 45u) << "the printer's open reply";
  send(w, &Workstation::circle);
  send(w, &Workstation::hard_copy);
  send(w, &Workstation::close_workstation);
  w.shut_down();
  EXPECT_EQ(f.log, (std::vector<std::string>{"pdf:open 21", "png:open 1", "png:circle", "png:hard_copy",
                                             "pdf:close_workstation", "png:close_workstation", "pdf:shut_down",
                                             "png:shut_down"}));
}

// A failed write of any of them is one of the run's, the answering one's
// first.
TEST(MirroredWorkstation, EachOutputThatCouldNotBeWrittenIsTold) {
  Fixture f;
  MirroredWorkstation w(f.screen, true, f.err);
  w.add(f.pdf, 21, "a.pdf", true);
  w.add(f.png, 1, "b.png", false);
  w.add(f.svg, 31, "c.svg", true);
  std::vector<std::string> paths;
  w.unwritten_outputs(paths);
  EXPECT_TRUE(paths.empty());
  // The order of these settings does not matter: the answering one comes first, then the mirrors
  // as added, and b.png is absent because its string is still empty.
  f.svg.unwritten = "c.svg";
  f.screen.unwritten = "a.png";
  f.pdf.unwritten = "a.pdf";
  w.unwritten_outputs(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"a.png", "a.pdf", "c.svg"}));
}

TEST(MirroredWorkstation, AttributesGoToEachAndPaperSaysOnceItHasNoXor) {
  Fixture f;
  MirroredWorkstation w(f.screen, true, f.err);
  w.add(f.pdf, 21, "a.pdf", true);
  w.add(f.png, 1, "b.png", false);
  w.add(f.svg, 31, "c.svg", true);
  send(w, &Workstation::open_workstation, {1});
  const Sent width = send(w, &looks::AttributeAnswers::set_line_type, {3});
  EXPECT_EQ(width.words, std::vector<int16_t>{3});
  EXPECT_EQ(f.pdf.attributes().current().line_type, 3);
  EXPECT_EQ(f.svg.attributes().current().line_type, 3);
  EXPECT_EQ(send(w, &looks::AttributeAnswers::set_writing_mode, {2}).words, std::vector<int16_t>{2});
  EXPECT_EQ(f.diagnostics(), "") << "paper draws transparent";
  // Mode 3 is missing from kPaper, so the pdf falls back to replace while the png, made with
  // kEvery, takes XOR. The reply is the screen's 3 and does not show the fallback.
  EXPECT_EQ(send(w, &looks::AttributeAnswers::set_writing_mode, {3}).words, std::vector<int16_t>{3})
      << "the screen answers";
  EXPECT_EQ(f.png.attributes().current().mode, looks::WritingMode::kXor);
  EXPECT_EQ(f.pdf.attributes().current().mode, looks::WritingMode::kReplace);
  // A second mode that paper lacks adds no second message: one line covers both and names the two
  // paper outputs together, leaving out b.png.
  send(w, &looks::AttributeAnswers::set_writing_mode, {4});
  EXPECT_EQ(f.diagnostics(),
            "vel: a.pdf, c.svg: XOR and reverse transparent are drawn as replace: paper cannot read back what lies "
            "under them\n");
}

}  // namespace
}  // namespace vel::driver
