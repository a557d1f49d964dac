// The state message: JSON a page can parse whatever bytes a title holds.
#include "driver/view/browser/page_state.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vel::driver::browser {
namespace {

// Writes a state with only the title set, checks the fixed text on both sides of it, and returns
// what lies between: the status value with its quotes still on.
std::string status_of(const std::string& title) {
  PageState s;
  s.status = title;
  std::string json;
  write_state_json(s, json);
  const std::string head = "{\"status\":", tail = ",\"cross\":[],\"overlay\":null,\"downloads\":[],\"ended\":false}";
  EXPECT_EQ(json.substr(0, head.size()), head);
  EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
  return json.substr(head.size(), json.size() - head.size() - tail.size());
}

TEST(PageStateJson, TextIsEscapedAndAlwaysUtf8) {
  const struct {
    std::string title, json;
  } cases[] = {
      {"vel: drawn by g.vel:7: bar 100,100 2000,2000", "\"vel: drawn by g.vel:7: bar 100,100 2000,2000\""},
      {"a \"quoted\" \\ back", "\"a \\\"quoted\\\" \\\\ back\""},
      {"line\nend\ttab\x1b", "\"line\\u000aend\\u0009tab\\u001b\""},
      {"del\x7f", "\"del\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"latin-1 caf\xe9", "\"latin-1 caf\\u00e9\""},
      {"overlong \xc0\x80", "\"overlong \\u00c0\\u0080\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \\u00ed\\u00a0\\u0080\""},
      {"cut \xe2\x82", "\"cut \\u00e2\\u0082\""},
      {"beyond \xf4\x90\x80\x80", "\"beyond \\u00f4\\u0090\\u0080\\u0080\""},
      {std::string("nul\0", 4), "\"nul\\u0000\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(status_of(c.title), c.json);
  }
}

// Unset entries are left out, not written as null: only the second cross is shown, so the list
// holds one pair. Downloads keep their slot numbers, 3 and 7, because their place in the list no
// longer tells them.
TEST(PageStateJson, EveryFieldAsItStands) {
  PageState s;
  s.cross_shown[1] = true;
  s.cross[1] = {-3, 40000};
  s.overlay_shown = true;
  s.overlay.vertices = 3;
  s.overlay.path[0] = {1, 2};
  s.overlay.path[1] = {3, 4};
  s.overlay.path[2] = {5, 6};
  s.downloads[3] = "house \"1\".pdf";
  s.downloads[7] = "lines.vel";
  s.ended = true;
  // Old text shows that the writer replaces the string's contents instead of appending.
  std::string json = "stale";
  write_state_json(s, json);
  EXPECT_EQ(json,
            "{\"status\":\"vel\",\"cross\":[[-3,40000]],\"overlay\":{\"path\":[1,2,3,4,5,6],\"closed\":false,"
            "\"circle\":null},\"downloads\":[{\"slot\":3,\"name\":\"house \\\"1\\\".pdf\"},{\"slot\":7,\"name\":"
            "\"lines.vel\"}],\"ended\":true}");
}

}  // namespace
}  // namespace vel::driver::browser
