/*
 * Describes the application menu as data: application_menu gives the submenus and their commands
 * for a platform, and label gives a command's text in the chosen language. Items carry no text of
 * their own, so the two meet only through the Command value.
 */
#include "menus.hpp"

namespace qor::menus {

std::vector<Submenu> application_menu(os::Platform p) {
  // Order here is the order in the menu. The list starts with five entries; the block below adds
  // two where applications can be hidden, and a separator and quit close it, giving nine entries
  // on macOS and seven elsewhere.
  std::vector<Item> app = {{Command::about, "", false},          {Command::separator, "", false},
                           {Command::settings, "Ctrl+,", true},  {Command::separator, "", false},
                           {Command::hide, "Ctrl+H", true}};
  // Hiding other applications is the system's business on macOS only.
  if (os::hides_applications(p)) {
    app.push_back({Command::hide_others, "Alt+Ctrl+H", false});
    app.push_back({Command::show_all, "", false});
  }
  app.push_back({Command::separator, "", false});
  app.push_back({Command::quit, "Ctrl+Q", true});

  return {
      {"QOR", "QOR", std::move(app)},
      {"Edit", "编辑",
       {{Command::undo, "Ctrl+Z", false},
        {Command::redo, "Shift+Ctrl+Z", false},
        {Command::separator, "", false},
        {Command::cut, "Ctrl+X", false},
        {Command::copy, "Ctrl+C", false},
        {Command::paste, "Ctrl+V", false},
        {Command::select_all, "Ctrl+A", false}}},
      {"Window", "窗口", {{Command::minimize, "Ctrl+M", true}, {Command::close_window, "Ctrl+W", true}}},
  };
}

// The views point at literals and stay valid for the whole run.
std::string_view label(Command c, labels::Language lang) {
  const bool zh = lang == labels::Language::chinese;
  // There is no default case, so a compiler can warn when a new command has no label.
  switch (c) {
    case Command::separator: return "";
    case Command::about: return zh ? "关于 QOR" : "About QOR";
    case Command::settings: return zh ? "设置…" : "Settings…";
    case Command::hide: return zh ? "隐藏 QOR" : "Hide QOR";
    case Command::hide_others: return zh ? "隐藏其他" : "Hide Others";
    case Command::show_all: return zh ? "全部显示" : "Show All";
    case Command::quit: return zh ? "退出 QOR" : "Quit QOR";
    case Command::undo: return zh ? "撤销" : "Undo";
    case Command::redo: return zh ? "重做" : "Redo";
    case Command::cut: return zh ? "剪切" : "Cut";
    case Command::copy: return zh ? "拷贝" : "Copy";
    case Command::paste: return zh ? "粘贴" : "Paste";
    case Command::select_all: return zh ? "全选" : "Select All";
    case Command::minimize: return zh ? "最小化" : "Minimize";
    case Command::close_window: return zh ? "关闭窗口" : "Close Window";
  }
  return "";
}

}  // namespace qor::menus
