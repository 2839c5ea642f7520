#pragma once
// What the application menu holds on each platform, as plain data; chrome turns it into Qt menus.
#include <string_view>
#include <vector>

#include "labels.hpp"
#include "os.hpp"

namespace qor::menus {

enum class Command {
  separator, about, settings, hide, hide_others, show_all, quit,
  undo, redo, cut, copy, paste, select_all,
  minimize, close_window,
};

struct Item {
  Command command;
  // Portable key text (QKeySequence::PortableText, "Ctrl" standing for Command on macOS); empty for none.
  std::string_view shortcut;
  // Whether the main window binds the shortcut itself where no global menu shows the menu. The edit
  // commands are left to the web view, which handles its own editing keys.
  bool bound_in_window;
};

struct Submenu {
  std::string_view title_en, title_zh;
  std::vector<Item> items;
};

// The three submenus in order, without the entries that do nothing on this platform.
std::vector<Submenu> application_menu(os::Platform p);

std::string_view label(Command c, labels::Language lang);

}  // namespace qor::menus
