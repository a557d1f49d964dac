// The device set: request and sample modes, device numbers, string limits,
// set_input_mode, source order, and what happens with no input at all.
#include "driver/input/input_device_set.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "driver/alpha_screen.hpp"
#include "support/echo_screen.hpp"
#include "driver/input/script_source.hpp"
#include "driver/vdi_driver.hpp"
#include "platform/program_exit.hpp"
#include "support/interpreter_fixture.hpp"
#include "vdi/binding.hpp"

namespace vel::driver::input {
namespace {

using testing::MemoryConsole;
using Entry = void (InputDeviceSet::*)(const Request&, Reply&);

struct Answer {
  std::vector<int16_t> words, points;
};

// One request to one entry, with an INTOUT of the given capacity.
Answer ask(InputDeviceSet& d, Entry entry, std::vector<int16_t> intin, std::vector<int16_t> ptsin = {},
           size_t intout_capacity = 132) {
  // Larger than the longest string reply, so that a test can offer more room than the device set
  // may use. A capacity above 300 would reach past this array.
  std::array<int16_t, 300> intout{};
  std::array<int16_t, 20> ptsout{};
  Request q;
  q.intin = intin;
  q.ptsin = ptsin;
  // The reply sees just the first intout_capacity words, which is how a test plays a caller with a
  // short array.
  Reply r(std::span<int16_t>(intout).first(intout_capacity), ptsout);
  (d.*entry)(q, r);
  // Copied into vectors because the reply writes into arrays that end with this call.
  return {{r.intout().begin(), r.intout().end()}, {r.ptsout().begin(), r.ptsout().end()}};
}

std::vector<int16_t> words_of(const std::string& s) {
  std::vector<int16_t> w;
  // Going through unsigned char keeps bytes from 0x80 up positive: 0xC3 becomes 195, not -61.
  for (unsigned char c : s) w.push_back(c);
  return w;
}

// Devices answered from an in-memory script.
struct Scripted {
  // Members are built in the order of their declaration, not of this list: script and devices take
  // their streams from io, so io has to stay the first member.
  explicit Scripted(const std::string& text) : io(text), script(io.in(), io.err()), devices(io.err()) {
    devices.add_last(script);
  }
  // The defaults make a plain request to device 1, starting from the point that the sample test
  // expects back.
  Answer locator(int16_t x = 16000, int16_t y = 16000, int16_t device = 1) {
    return ask(devices, &InputDeviceSet::locator, {device}, {x, y});
  }
  Answer string(int16_t max, int16_t echo = 1, int16_t device = 1, size_t capacity = 132) {
    return ask(devices, &InputDeviceSet::string, {device, max, echo}, {}, capacity);
  }
  Answer set_mode(int16_t device_class, int16_t mode) {
    return ask(devices, &InputDeviceSet::set_input_mode, {device_class, mode});
  }
  MemoryConsole io;
  ScriptSource script;
  InputDeviceSet devices;
};

TEST(InputDeviceSet, RequestModeRepliesFromScriptLines) {
  // Lines are used strictly in turn, so the requests below must come in the same order as their
  // lines. "#13" gives the key by number, "x" by the character itself.
  Scripted s("500,700 #13\n42\n3\nhello\n-1,32767 x\n");
  Answer a = s.locator();
  EXPECT_EQ(a.words, std::vector<int16_t>({13}));
  EXPECT_EQ(a.points, std::vector<int16_t>({500, 700}));
  a = ask(s.devices, &InputDeviceSet::valuator, {1, 5});
  EXPECT_EQ(a.words, std::vector<int16_t>({42}));
  EXPECT_TRUE(a.points.empty());
  a = ask(s.devices, &InputDeviceSet::choice, {1, 1});
  EXPECT_EQ(a.words, std::vector<int16_t>({3}));
  a = s.string(20);
  EXPECT_EQ(a.words, words_of("hello"));
  EXPECT_TRUE(a.points.empty());
  a = s.locator();
  EXPECT_EQ(a.words, std::vector<int16_t>({'x'}));
  EXPECT_EQ(a.points, std::vector<int16_t>({-1, 32767}));
}

TEST(InputDeviceSet, SampleModeAnswersAtOnceAndLeavesTheScriptAlone) {
  Scripted s("500,700 #13\n42\n3\nabc\n");
  // Before any input: the locator's start, valuator 0, choice 1, no string.
  for (int16_t c : {1, 2, 3, 4}) EXPECT_EQ(s.set_mode(c, 2).words, std::vector<int16_t>({2}));
  // The point 1,1 sent with the request is not taken over in sample mode; the answer stays at
  // 16000,16000. Likewise the 9 sent to valuator and choice below has no effect on their 0 and 1.
  Answer a = s.locator(1, 1);
  EXPECT_TRUE(a.words.empty()) << "no key in sample mode";
  EXPECT_EQ(a.points, std::vector<int16_t>({16000, 16000}));
  EXPECT_EQ(ask(s.devices, &InputDeviceSet::valuator, {1, 9}).words, std::vector<int16_t>({0}));
  EXPECT_EQ(ask(s.devices, &InputDeviceSet::choice, {1, 9}).words, std::vector<int16_t>({1}));
  a = s.string(20);
  EXPECT_TRUE(a.words.empty());
  EXPECT_TRUE(a.points.empty());
  // Eight calls so far, four to set modes and four to sample, and not one line is gone.
  EXPECT_EQ(s.script.lines_read(), 0);

  // Back to request mode: the script is still at its first line, and each
  // answer becomes what a later sample reports.
  for (int16_t c : {1, 2, 3, 4}) EXPECT_EQ(s.set_mode(c, 1).words, std::vector<int16_t>({1}));
  // Each device has to meet the line written for it: the point, then 42, 3 and abc.
  s.locator();
  ask(s.devices, &InputDeviceSet::valuator, {1, 0});
  ask(s.devices, &InputDeviceSet::choice, {1, 0});
  EXPECT_EQ(s.string(20).words, words_of("abc"));
  for (int16_t c : {1, 2, 3, 4}) s.set_mode(c, 2);
  EXPECT_EQ(s.locator().points, std::vector<int16_t>({500, 700}));
  EXPECT_EQ(ask(s.devices, &InputDeviceSet::valuator, {1, 0}).words, std::vector<int16_t>({42}));
  EXPECT_EQ(ask(s.devices, &InputDeviceSet::choice, {1, 0}).words, std::vector<int16_t>({3}));
  // Four lines for four requests; the samples just taken added none.
  EXPECT_EQ(s.script.lines_read(), 4);
}

TEST(InputDeviceSet, OtherDeviceNumbersGetNoReplyAndUseNoLine) {
  Scripted s("1,2 a\n7\n");
  // 257 is 0x101, whose low byte is 1: a device number cut to eight bits would pass for device 1.
  for (int16_t device : {0, 2, -1, 257, 32767}) {
    const Answer l = s.locator(16000, 16000, device);
    EXPECT_TRUE(l.words.empty() && l.points.empty()) << device;
    EXPECT_TRUE(ask(s.devices, &InputDeviceSet::valuator, {device, 0}).words.empty()) << device;
    EXPECT_TRUE(ask(s.devices, &InputDeviceSet::choice, {device, 0}).words.empty()) << device;
    EXPECT_TRUE(s.string(20, 1, device).words.empty()) << device;
  }
  // Sample mode does not make another device answer either.
  s.set_mode(1, 2);
  // A sample normally reports a position, so the empty reply shows that the device number is
  // checked in this mode too.
  EXPECT_TRUE(s.locator(0, 0, 2).points.empty());
  s.set_mode(1, 1);
  EXPECT_EQ(s.script.lines_read(), 0);
  // The first line is still there to answer, which confirms that none of the refused requests took
  // it.
  EXPECT_EQ(s.locator().points, std::vector<int16_t>({1, 2}));
}

TEST(InputDeviceSet, StringRepliesNeverExceedTheLimits) {
  const std::string long_line(400, 'Q');
  struct Case {
    int16_t max;
    size_t capacity;
    size_t words;
  };
  // The expected length is the smallest of max, capacity and 131, and zero when max is negative.
  // Thus 200 into 50 words gives 50, and 32767 into 300 words gives 131.
  const Case cases[] = {
      {20, 132, 20}, {131, 132, 131}, {132, 132, 131}, {30000, 132, 131}, {32767, 300, 131}, {1, 132, 1},
      {200, 50, 50}, {0, 132, 0},     {-5, 132, 0},    {-32768, 132, 0},  {20, 0, 0},
  };
  for (const auto& c : cases) {
    // A new script for each case, so that its long line is the first one and "abc" the second.
    Scripted s(long_line + "\nabc\n");
    const Answer a = s.string(c.max, 1, 1, c.capacity);
    EXPECT_EQ(a.words, std::vector<int16_t>(c.words, 'Q')) << c.max << " into " << c.capacity;
    // Every request takes one line, an empty answer included: the next one
    // gets the next line.
    EXPECT_EQ(s.string(10).words, words_of("abc")) << c.max;
  }
}

TEST(InputDeviceSet, StringBytesBecomeWordsOf0To255) {
  // The literal's first escape ends at the t, which is no hex digit. The expected words are the
  // bytes as they stand: no decoding of UTF-8, no sign extension and no dropping of control
  // characters.
  Scripted s("\xe9t\xc3\xa9\x01\n");
  EXPECT_EQ(s.string(20).words, std::vector<int16_t>({0xE9, 't', 0xC3, 0xA9, 1}));
}

// Through the binding and the decoder: what input_string hands back.
TEST(InputDeviceSet, BindingGetsAtMost131CharactersOfALongLine) {
  // Each object below is handed to a later one, so the order of declaration matters: destruction
  // runs backwards, the binding first and the console last.
  MemoryConsole io(std::string(400, 'Q') + "\n");
  ScriptSource script(io.in(), io.err());
  InputDeviceSet devices(io.err());
  devices.add_last(script);
  EchoScreen screen;
  AlphaScreen alpha(io.out(), false);
  VdiDriver driver({screen, alpha, devices}, nullptr);
  vdi::Binding binding(driver);
  // The workstation is opened before the string is asked for, as a program would do it.
  binding.open_workstation(1);
  EXPECT_EQ(std::string(binding.input_string(1, 30000, 1)), std::string(131, 'Q'));
}

TEST(InputDeviceSet, SetInputModeAnswersTheModeSelected) {
  struct Step {
    int16_t device_class, mode;
    // For a known class this is the mode in force after the call, so a refused mode 3 still
    // answers 2. For an unknown class it is 1 whatever was asked, as in {5, 2, 1}.
    int16_t answer;
  };
  // In order, on one device set.
  const Step steps[] = {
      {1, 2, 2}, {1, 1, 1}, {1, 2, 2}, {1, 3, 2}, {1, 0, 2}, {1, -1, 2}, {1, 258, 2},  // unknown modes keep the mode
      {2, 2, 2}, {3, 2, 2}, {4, 2, 2}, {4, 1, 1}, {0, 2, 1}, {5, 2, 1},  {-1, 2, 1},
      {0, 1, 1},  // unknown classes change nothing
  };
  Scripted s("");
  // The steps share one device set because the answers to unknown modes depend on the mode an
  // earlier step chose.
  for (const auto& st : steps) {
    EXPECT_EQ(s.set_mode(st.device_class, st.mode).words, std::vector<int16_t>({st.answer}))
        << st.device_class << " " << st.mode;
  }
  // Read back directly, since the answers alone would not show that unknown classes left the
  // others untouched. The string class is in request mode because its last valid step set it back
  // to 1.
  EXPECT_EQ(s.devices.mode(DeviceClass::locator), InputMode::sample);
  EXPECT_EQ(s.devices.mode(DeviceClass::valuator), InputMode::sample);
  EXPECT_EQ(s.devices.mode(DeviceClass::choice), InputMode::sample);
  EXPECT_EQ(s.devices.mode(DeviceClass::string), InputMode::request);
}

// A source that answers a fixed reply or declines, and records what it was asked.
class FakeSource final : public InputSource {
 public:
  explicit FakeSource(bool answers) : answers_(answers) {}
  bool locator(int16_t& x, int16_t& y, int16_t& key) override {
    // Recorded before deciding, so a source that declines still shows which starting values it was
    // given.
    asked.push_back({x, y});
    // Declining leaves the references as they were; the next source in line then sees the same
    // starting values.
    if (!answers_) return false;
    x = 3, y = 4, key = 'k';
    return true;
  }
  bool number(DeviceClass, int16_t& value) override {
    asked.push_back({value});
    if (!answers_) return false;
    value = 77;
    return true;
  }
  bool string(std::span<unsigned char> text, bool echo, size_t& length) override {
    // What is recorded is the size of the buffer, that is, the limit after the device set has cut
    // it, with echo as 0 or 1.
    asked.push_back({static_cast<int16_t>(text.size()), echo});
    if (!answers_) return false;
    text[0] = 'z';
    length = 1;
    return true;
  }
  void set_locator_echo(LocatorEcho echo, std::span<const int16_t> points) override {
    // One entry per call: the kind of echo first, then the points just as received.
    std::vector<int16_t> e = {static_cast<int16_t>(echo)};
    e.insert(e.end(), points.begin(), points.end());
    echoes.push_back(e);
  }
  std::vector<std::vector<int16_t>> asked, echoes;

 private:
  bool answers_;
};

TEST(InputDeviceSet, SourcesAreAskedInOrderWithTheRequestsStartingValues) {
  MemoryConsole io;
  InputDeviceSet d(io.err());
  FakeSource declines(false), answers(true), later(true);
  d.add_last(answers);
  d.add_last(later);
  // Added last but placed in front, which makes the order declines, answers, later.
  d.add_first(declines);

  EXPECT_EQ(ask(d, &InputDeviceSet::locator, {1}, {100, 200}).points, std::vector<int16_t>({3, 4}));
  // Without a point the locator starts where it last was.
  ask(d, &InputDeviceSet::locator, {1});
  ask(d, &InputDeviceSet::valuator, {1, -9});
  ask(d, &InputDeviceSet::choice, {1, 2});
  ask(d, &InputDeviceSet::string, {1, 20, -1});
  ask(d, &InputDeviceSet::string, {1, 500, 0});
  // The second entry is the answer to the first request, 3,4, used as a start because no point
  // came with the second. In the string requests an echo of -1 arrives as true, and a maximum of
  // 500 arrives as 131.
  const std::vector<std::vector<int16_t>> want = {{100, 200}, {3, 4}, {-9}, {2}, {20, 1}, {131, 0}};
  EXPECT_EQ(declines.asked, want);
  EXPECT_EQ(answers.asked, want);
  // Asking stops at the first source that answers.
  EXPECT_TRUE(later.asked.empty());
  EXPECT_EQ(io.err_text(), "");
}

// Every source hears of it, those that answer and those that do not; an
// echo it does not know is the plain crosshair.
TEST(InputDeviceSet, TheLocatorEchoGoesToEverySourceWithItsPoints) {
  MemoryConsole io;
  InputDeviceSet d(io.err());
  FakeSource first(false), second(true);
  d.add_last(first);
  d.add_last(second);
  const Answer a = ask(d, &InputDeviceSet::set_locator_echo, {4}, {10, 20, 30, 40});
  ask(d, &InputDeviceSet::set_locator_echo, {7});
  ask(d, &InputDeviceSet::set_locator_echo, {-1}, {5, 5});
  // Kinds 7 and -1 both arrive as 0, but their points are passed on unchanged: none for the first,
  // 5,5 for the second.
  const std::vector<std::vector<int16_t>> want = {{4, 10, 20, 30, 40}, {0}, {0, 5, 5}};
  EXPECT_EQ(first.echoes, want);
  EXPECT_EQ(second.echoes, want);
  EXPECT_TRUE(a.words.empty() && a.points.empty()) << "no reply";
  EXPECT_TRUE(first.asked.empty()) << "no input asked for";
}

TEST(InputDeviceSet, NoSourceLeftEndsTheProgramWithOneLine) {
  struct Case {
    Entry entry;
    std::vector<int16_t> intin;
    const char* name;
  };
  const Case cases[] = {
      {&InputDeviceSet::locator, {1}, "locator"},
      {&InputDeviceSet::valuator, {1, 0}, "valuator"},
      {&InputDeviceSet::choice, {1, 0}, "choice"},
      {&InputDeviceSet::string, {1, 20, 1}, "string"},
  };
  for (const auto& c : cases) {
    // A script that is used up by its first request, and a source that declines.
    Scripted s("1,1 x\n");
    FakeSource declines(false);
    s.devices.add_last(declines);
    // Uses the only line. The script answers before the second source is reached, so the count of
    // one checked below belongs to the request that follows.
    s.locator();
    // Stays -1 if nothing is thrown, so the check for 0 also proves that the program was ended.
    int status = -1;
    try {
      ask(s.devices, c.entry, c.intin, {16000, 16000});
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    EXPECT_EQ(status, 0) << c.name;
    // The last source was asked once before the set gave up.
    EXPECT_EQ(declines.asked.size(), 1u) << c.name;
    // The whole text is compared, so any further message would fail too.
    EXPECT_EQ(s.io.err_text(), std::string("vel: no input for the ") + c.name + " request\n");
  }
}

}  // namespace
}  // namespace vel::driver::input
