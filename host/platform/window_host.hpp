/*
 * Lets shell code act on Qt windows by label text, so callers of WindowHost need no Qt window
 * type. Windows enter through add() and stay in one map under their label.
 */
#pragma once
#include <QPointer>
#include <map>

#include "shell/windows.hpp"
#include "webview.hpp"

namespace qor::platform {

// WindowHost over the Qt windows, keyed by label.
class QtWindowHost : public WindowHost {
 public:
  // w must not be null, since its label is read here. A second window with the same label replaces
  // the first entry.
  void add(WebWindow* w) { windows_[w->label().toStdString()] = w; }
  WebWindow* get(std::string_view label) const;

  bool exists(std::string_view label) override;
  std::expected<bool, std::string> visible(std::string_view label) override;
  std::expected<void, std::string> show(std::string_view label) override;
  std::expected<void, std::string> hide(std::string_view label) override;
  std::expected<void, std::string> unminimize(std::string_view label) override;
  std::expected<void, std::string> focus(std::string_view label) override;
  double scale(std::string_view label) override;
  std::vector<placement::Monitor> monitors() override;
  std::expected<placement::Rect, std::string> inner_logical(std::string_view label) override;
  std::expected<placement::Rect, std::string> outer_physical(std::string_view label) override;
  std::expected<void, std::string> move_physical(std::string_view label, double x, double y) override;
  std::expected<void, std::string> resize_logical(std::string_view label, double w, double h) override;
  std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload,
                                        std::string_view target) override;
  void exit(int code) override;

 private:
  // QPointer turns null when its window is deleted, so a matching key does not prove a live
  // window. std::less<> allows lookup by string_view without a temporary string.
  std::map<std::string, QPointer<WebWindow>, std::less<>> windows_;
};

}  // namespace qor::platform
