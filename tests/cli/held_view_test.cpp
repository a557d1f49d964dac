// A front end's view lent to one session after another: its console is the
// sessions' in turn, and each file is offered to it once however many
// sessions offer it.
#include "cli/held_view.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_session_link.hpp"
#include "support/fake_view.hpp"

namespace vel::cli {
namespace {

TEST(HeldView, ItsConsoleIsTheViewsAndEachFileIsOfferedOnce) {
  testing::FakeView view;
  HeldView none(view);
  EXPECT_EQ(none.session_link(), nullptr) << "a view without a console lends none";

  testing::FakeSessionLink link;
  link.lines = {"ver"};
  view.link = &link;
  HeldView held(view);
  for (int run = 0; run < 3; ++run) {
    SessionLink* lent = held.session_link();
    ASSERT_NE(lent, nullptr);
    lent->offer_download("h.png", "h.png");
    lent->offer_download("session.vel", run == 2 ? "/tmp/b/session.vel" : "/tmp/a/session.vel");
    lent->console_output("* ", 2);
  }
  EXPECT_EQ(link.offers, (std::vector<std::pair<std::string, std::string>>{{"h.png", "h.png"},
                                                                           {"session.vel", "/tmp/a/session.vel"},
                                                                           {"session.vel", "/tmp/b/session.vel"}}));
  EXPECT_EQ(link.shown, "* * * ");
  std::string line;
  ASSERT_TRUE(held.session_link()->has_line());
  ASSERT_TRUE(held.session_link()->next_line(line));
  EXPECT_EQ(line, "ver");
}

}  // namespace
}  // namespace vel::cli
