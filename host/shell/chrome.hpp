#pragma once
// The application menu and the tray icon.
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "labels.hpp"
#include "os.hpp"
#include "windows.hpp"

namespace qor::chrome {

// The tray menu's labels; the application menu's come from menus::label.
struct Texts {
  QString open_main, quit;
};
Texts texts(labels::Language lang);

// Runs the host's part of a menu item: quit, settings, open-main; anything else is ignored.
void on_menu_event(WindowHost& host, std::string_view id);

// `menu_event` receives item identifiers; `edit` runs a standard edit command on the focused page.
// Where the platform shows no global menu, the commands' shortcuts are bound in `main_window`.
std::expected<QMenuBar*, std::string> application_menu(labels::Language lang, os::Platform platform,
                                                       std::function<void(std::string)> menu_event,
                                                       std::function<void(std::string)> edit, QWidget* main_window);

// `clicked` receives the icon's rectangle (logical) on a left click.
std::expected<QSystemTrayIcon*, std::string> build_tray(labels::Language lang,
                                                        std::function<void(std::string)> menu_event,
                                                        std::function<void(const QRect&)> clicked, QObject* parent);

}  // namespace qor::chrome
