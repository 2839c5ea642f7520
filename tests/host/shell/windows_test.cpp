/*
 * Drives the popover and main-window functions against a fake host that records window state, call
 * strings and event payloads. The popover tests pass one Popover state through successive toggles,
 * blurs and resizes, so each call sees what the earlier ones left. Time points are handed in as
 * arguments, which makes the intervals exact without sleeping. The later tests check the order of
 * host calls when the main window is shown, and that absent windows cause no calls at all.
 */
#include <gtest/gtest.h>

#include "fake_host.hpp"
#include "shell/windows.hpp"

using namespace std::chrono_literals;
using qor::Clock;
namespace windows = qor::windows;

namespace {

// The popover opens right under this icon, at y = 0 + 24 = 24.
const qor::placement::Rect top_icon{1000, 0, 24, 24};
// The popover opens above this icon, with its bottom edge on the icon's top edge at y = 1050.
const qor::placement::Rect bottom_icon{1000, 1050, 24, 30};

}  // namespace

TEST(Windows, ToggleShowsThenHides) {
  FakeHost host;
  qor::Popover state;
  auto t0 = Clock::now();
  windows::toggle_popover(host, state, top_icon, false, t0);
  EXPECT_TRUE(host.windows["popover"].visible);
  EXPECT_EQ(host.windows["popover"].geometry.y, 24);
  EXPECT_EQ(host.calls.back(), "emit qor://popover-shown popover");
  EXPECT_EQ(host.payloads.back(), true);
  windows::toggle_popover(host, state, top_icon, false, t0 + 1s);
  EXPECT_FALSE(host.windows["popover"].visible);
}

TEST(Windows, BlurGuardKeepsAClickFromReopening) {
  FakeHost host;
  qor::Popover state;
  auto t0 = Clock::now();
  windows::toggle_popover(host, state, top_icon, false, t0);
  // The click on the icon first takes the focus away from the popover.
  windows::popover_blurred(host, state, t0 + 1s);
  // 100 ms after the blur the toggle must leave the popover hidden; 251 ms after it, the guard is
  // over and a click shows it again.
  windows::toggle_popover(host, state, top_icon, false, t0 + 1s + 100ms);
  EXPECT_FALSE(host.windows["popover"].visible);
  windows::toggle_popover(host, state, top_icon, false, t0 + 1s + 251ms);
  EXPECT_TRUE(host.windows["popover"].visible);
}

TEST(Windows, RefreshIsDueAtMostEveryThreeSeconds) {
  qor::Popover state;
  auto t0 = Clock::now();
  EXPECT_TRUE(windows::refresh_due(state, t0));
  EXPECT_FALSE(windows::refresh_due(state, t0 + 2999ms));
  // The refused call at 2999 ms must not restart the interval, so exactly 3 s is due again. The
  // next call, at 4 s, counts from this one and comes only 1 s later.
  EXPECT_TRUE(windows::refresh_due(state, t0 + 3s));
  EXPECT_FALSE(windows::refresh_due(state, t0 + 4s));
}

TEST(Windows, ShowingTwiceReportsTrueThenFalse) {
  FakeHost host;
  qor::Popover state;
  auto t0 = Clock::now();
  windows::toggle_popover(host, state, top_icon, false, t0);
  windows::toggle_popover(host, state, top_icon, false, t0 + 500ms);  // hides
  windows::toggle_popover(host, state, top_icon, false, t0 + 1s);
  windows::toggle_popover(host, state, top_icon, false, t0 + 2s);  // hides
  // The three showings are at 0, 1 and 3.5 s. The payload is true for the first, false for the one
  // only 1 s later, and true again once more than 3 s have passed since the first.
  windows::toggle_popover(host, state, top_icon, false, t0 + 3500ms);
  std::vector<nlohmann::ordered_json> shown;
  // Hides are in the call log too but add no payload here, so a call's index does not fit the
  // payload list. The number of showings found so far does.
  for (std::size_t i = 0; i < host.calls.size(); ++i)
    if (host.calls[i] == "emit qor://popover-shown popover") shown.push_back(host.payloads[shown.size()]);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], true);
  EXPECT_EQ(shown[1], false);
  EXPECT_EQ(shown[2], true);
}

TEST(Windows, SizeKeepsBottomEdgeWhenAnchored) {
  FakeHost host;
  qor::Popover state;
  windows::toggle_popover(host, state, bottom_icon, false, Clock::now());
  // The starting height is 420, which puts the top at 630.
  EXPECT_EQ(host.windows["popover"].geometry.y, 1050 - 420);
  // A fractional height is rounded up, so 200.4 becomes 201 and the top moves to 1050 - 201 = 849.
  windows::size_popover(host, state, 200.4);
  EXPECT_EQ(host.windows["popover"].geometry.h, 201);
  EXPECT_EQ(host.windows["popover"].geometry.w, 340);
  EXPECT_EQ(host.windows["popover"].geometry.y + host.windows["popover"].geometry.h, 1050);
}

TEST(Windows, SizeGrowsDownwardsWithoutAnchor) {
  FakeHost host;
  qor::Popover state;
  windows::toggle_popover(host, state, top_icon, false, Clock::now());
  // The request for 900 is capped at 560, and the top edge stays where the icon put it.
  windows::size_popover(host, state, 900);
  EXPECT_EQ(host.windows["popover"].geometry.h, 560);
  EXPECT_EQ(host.windows["popover"].geometry.y, 24);
}

TEST(Windows, ShowMainSendsNavigationBeforeRevealing) {
  FakeHost host;
  host.windows["main"].visible = false;
  host.windows["main"].minimized = true;
  windows::show_main(host, nlohmann::json{{"view", "agent"}, {"agent", "codex"}});
  // The order matters: the event goes out while the window is still hidden and minimized, and
  // focus comes last.
  std::vector<std::string> want = {"emit qor://navigate main", "unminimize main", "show main", "focus main"};
  EXPECT_EQ(host.calls, want);
  EXPECT_EQ(host.payloads[0]["agent"], "codex");
  EXPECT_TRUE(host.windows["main"].visible);
  EXPECT_FALSE(host.windows["main"].minimized);
}

TEST(Windows, ShowMainWithoutNavigationOnlyReveals) {
  // An empty optional and an optional holding a JSON null must both count as no navigation. Each
  // pass has its own host, so the call lists do not add up.
  for (auto nav : {std::optional<nlohmann::json>{}, std::optional<nlohmann::json>{nullptr}}) {
    FakeHost host;
    windows::show_main(host, nav);
    std::vector<std::string> want = {"unminimize main", "show main", "focus main"};
    EXPECT_EQ(host.calls, want);
  }
}

TEST(Windows, MissingWindowsAreLoggedNotFatal) {
  FakeHost host;
  host.windows.clear();
  qor::Popover state;
  windows::toggle_popover(host, state, top_icon, false, Clock::now());
  windows::size_popover(host, state, 300);
  windows::hide(host);
  windows::reveal_main(host);
  EXPECT_TRUE(host.calls.empty());
}

TEST(Windows, ExitLogsAndEndsWithZero) {
  FakeHost host;
  windows::exit(host, "interface");
  EXPECT_EQ(host.exit_code, 0);
}
