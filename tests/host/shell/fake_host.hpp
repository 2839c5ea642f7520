/*
 * Replaces the real window system in the shell's tests. A request to show, hide, move, resize,
 * focus or emit is written to a log in call order, and a window's state is kept in a small table
 * that the queries read back. Tests set up the table and monitors, run an operation, then compare
 * the log, the payloads and the final state.
 */
#pragma once
// A window host that records what the operations asked of it.
#include <map>
#include <string>
#include <vector>

#include "shell/windows.hpp"

struct FakeWindow {
  bool visible = false;
  bool minimized = false;
  qor::placement::Rect geometry;  // logical == physical at scale 1
};

class FakeHost : public qor::WindowHost {
 public:
  // The transparent comparator lets get look a window up by string_view without building a string.
  std::map<std::string, FakeWindow, std::less<>> windows{{"main", {true, false, {0, 0, 1040, 700}}},
                                                         {"popover", {false, false, {0, 0, 340, 420}}}};
  std::vector<std::string> calls;  // "show main", "emit qor://navigate main" ...
  std::vector<nlohmann::ordered_json> payloads;
  std::vector<qor::placement::Monitor> screens{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1}};
  // Stays -1 until exit is called, so a test can tell an exit with 0 from no exit at all.
  int exit_code = -1;

  FakeWindow* get(std::string_view l) {
    auto it = windows.find(l);
    return it == windows.end() ? nullptr : &it->second;
  }
  // The call is logged before the window is looked up, so a request to a missing window shows up
  // in calls as well as coming back as an error.
  std::expected<void, std::string> step(std::string what, std::string_view l) {
    calls.push_back(what + " " + std::string(l));
    if (!get(l)) return std::unexpected(std::string(l) + " window is gone");
    return {};
  }

  bool exists(std::string_view l) override { return get(l) != nullptr; }
  // A missing window reads as not visible rather than as an error.
  std::expected<bool, std::string> visible(std::string_view l) override { return get(l) && get(l)->visible; }
  std::expected<void, std::string> show(std::string_view l) override {
    auto r = step("show", l);
    if (r) get(l)->visible = true;
    return r;
  }
  std::expected<void, std::string> hide(std::string_view l) override {
    auto r = step("hide", l);
    if (r) get(l)->visible = false;
    return r;
  }
  std::expected<void, std::string> unminimize(std::string_view l) override {
    auto r = step("unminimize", l);
    if (r) get(l)->minimized = false;
    return r;
  }
  std::expected<void, std::string> focus(std::string_view l) override { return step("focus", l); }
  double scale(std::string_view) override { return 1; }
  std::vector<qor::placement::Monitor> monitors() override { return screens; }
  std::expected<qor::placement::Rect, std::string> inner_logical(std::string_view l) override { return get(l)->geometry; }
  std::expected<qor::placement::Rect, std::string> outer_physical(std::string_view l) override { return get(l)->geometry; }
  std::expected<void, std::string> move_physical(std::string_view l, double x, double y) override {
    auto r = step("move", l);
    get(l)->geometry.x = x;
    get(l)->geometry.y = y;
    return r;
  }
  std::expected<void, std::string> resize_logical(std::string_view l, double w, double h) override {
    auto r = step("resize", l);
    get(l)->geometry.w = w;
    get(l)->geometry.h = h;
    return r;
  }
  // An empty target is logged as "*". The target window is not looked up, and payloads grows by
  // one with each emit entry, so the nth payload belongs to the nth emit in calls.
  std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload,
                                        std::string_view target) override {
    calls.push_back("emit " + std::string(event) + " " + std::string(target.empty() ? "*" : target));
    payloads.push_back(payload);
    return {};
  }
  // Only notes the code, so the test process keeps running.
  void exit(int code) override { exit_code = code; }
};
