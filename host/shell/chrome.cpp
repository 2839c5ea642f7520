/*
 * Builds the menu bar and the tray icon and connects their items to what they do. Items that need
 * the host's windows or the page go out as short text identifiers through the menu_event and edit
 * callbacks, and on_menu_event carries out the former. Others, such as hide, minimize and the menu
 * bar's quit, act on Qt directly. Both builders report failure as an error text instead of a
 * pointer.
 */
#include "chrome.hpp"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>

#include "build_config.hpp"
#include "log.hpp"
#include "menus.hpp"
#include "names.hpp"

namespace qor::chrome {

Texts texts(labels::Language lang) {
  if (lang == labels::Language::chinese) return {QString::fromUtf8("打开 QOR"), QString::fromUtf8("退出 QOR")};
  return {"Open QOR", "Quit QOR"};
}

void on_menu_event(WindowHost& host, std::string_view id) {
  // The tray's quit item arrives here; the menu bar's own quit ends the event loop without passing
  // through.
  if (id == "quit") {
    windows::exit(host, "tray");
  } else if (id == "settings") {
    // The window is revealed before the event goes out, so the page's response to it appears in a
    // window already on show. The event is addressed to the main window alone.
    windows::reveal_main(host);
    const auto& n = names::get();
    log::report("settings.emit", host.emit(n.events.settings, nullptr, n.windows.main));
  } else if (id == "open-main") {
    windows::reveal_main(host);
  }
}

// The returned bar has no parent, so the caller must delete it. Its actions belong to its menus
// even when also added to main_window, which only borrows them. The callbacks are copied into the
// connections and outlive this call.
std::expected<QMenuBar*, std::string> application_menu(labels::Language lang, os::Platform platform,
                                                       std::function<void(std::string)> menu_event,
                                                       std::function<void(std::string)> edit, QWidget* main_window) {
  const bool zh = lang == labels::Language::chinese;
  // A string_view need not end in a null byte, so the length is passed along.
  auto text = [](std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); };
  // Parentless: the global menu where the platform has one.
  auto* bar = new QMenuBar(nullptr);
  // With a global menu bar the shortcuts work from the bar itself, so a null main_window is
  // accepted there.
  const bool bind_in_window = !os::global_menu_bar(platform);
  if (bind_in_window && !main_window) return std::unexpected(std::string("the main window is missing"));

  for (const auto& sub : menus::application_menu(platform)) {
    QMenu* menu = bar->addMenu(text(zh ? sub.title_zh : sub.title_en));
    for (const auto& item : sub.items) {
      if (item.command == menus::Command::separator) {
        menu->addSeparator();
        continue;
      }
      QAction* a = menu->addAction(text(menus::label(item.command, lang)));
      // PortableText reads the shortcut the same way under every interface language.
      if (!item.shortcut.empty()) a->setShortcut(QKeySequence(text(item.shortcut), QKeySequence::PortableText));
      // Nothing shows a parentless menu bar here: the window carries the command and its shortcut.
      if (bind_in_window && item.bound_in_window) main_window->addAction(a);
      switch (item.command) {
        case menus::Command::about:
          a->setMenuRole(QAction::AboutRole);
          QObject::connect(a, &QAction::triggered, [] {
            QMessageBox::about(nullptr, build::product_name, QString("%1 %2").arg(build::product_name, build::version));
          });
          break;
        case menus::Command::settings:
          a->setMenuRole(QAction::PreferencesRole);
          QObject::connect(a, &QAction::triggered, [menu_event] { menu_event("settings"); });
          break;
        case menus::Command::hide:
          QObject::connect(a, &QAction::triggered, [] {
            // This hides the popover as well as the main window. The program keeps running,
            // because run() turns off quitting on the last closed window.
            for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
          });
          break;
        case menus::Command::hide_others:
        case menus::Command::show_all:
          // The system's own application menu carries these on macOS; Qt maps them there.
          a->setMenuRole(QAction::ApplicationSpecificRole);
          break;
        case menus::Command::quit:
          a->setMenuRole(QAction::QuitRole);
          // The standard quit path: no log line. Queued, so the key event is done before the loop ends.
          QObject::connect(a, &QAction::triggered, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
          break;
        // The edit strings must match the keys of the action map in build_chrome, whose at()
        // throws on an unknown one.
        case menus::Command::undo: QObject::connect(a, &QAction::triggered, [edit] { edit("undo"); }); break;
        case menus::Command::redo: QObject::connect(a, &QAction::triggered, [edit] { edit("redo"); }); break;
        case menus::Command::cut: QObject::connect(a, &QAction::triggered, [edit] { edit("cut"); }); break;
        case menus::Command::copy: QObject::connect(a, &QAction::triggered, [edit] { edit("copy"); }); break;
        case menus::Command::paste: QObject::connect(a, &QAction::triggered, [edit] { edit("paste"); }); break;
        case menus::Command::select_all:
          QObject::connect(a, &QAction::triggered, [edit] { edit("selectAll"); });
          break;
        case menus::Command::minimize:
          QObject::connect(a, &QAction::triggered, [] {
            // activeWindow() is null while another program has the focus; the command then does
            // nothing.
            if (QWidget* w = QApplication::activeWindow()) w->showMinimized();
          });
          break;
        case menus::Command::close_window:
          QObject::connect(a, &QAction::triggered, [] {
            // close() sends a close event, unlike hide(), so the window's own close handling gets
            // its say.
            if (QWidget* w = QApplication::activeWindow()) w->close();
          });
          break;
        case menus::Command::separator: break;
      }
    }
  }
  return bar;
}

std::expected<QSystemTrayIcon*, std::string> build_tray(labels::Language lang,
                                                        std::function<void(std::string)> menu_event,
                                                        std::function<void(const QRect&)> clicked, QObject* parent) {
  Texts t = texts(lang);
  QIcon icon(":/host/tray.png");
  // Checked before anything is allocated, so this failure leaves nothing to free.
  if (icon.isNull()) return std::unexpected(std::string("tray image is missing"));
  icon.setIsMask(true);  // a template image, tinted by the system
  auto* tray = new QSystemTrayIcon(icon, parent);
  tray->setToolTip("QOR");
  auto* menu = new QMenu();
  // setContextMenu() takes no ownership and the menu has no parent, so its life is tied to the
  // tray here. Deleting the menu first, as run() does, simply drops this connection.
  QObject::connect(tray, &QObject::destroyed, menu, &QObject::deleteLater);
  QAction* open = menu->addAction(t.open_main);
  QObject::connect(open, &QAction::triggered, [menu_event] { menu_event("open-main"); });
  menu->addSeparator();
  QAction* quit = menu->addAction(t.quit);
  // Queued: the menu closes its popup before the program starts ending.
  QObject::connect(
      quit, &QAction::triggered, menu, [menu_event] { menu_event("quit"); }, Qt::QueuedConnection);
  tray->setContextMenu(menu);
  QObject::connect(tray, &QSystemTrayIcon::activated, [tray, clicked](QSystemTrayIcon::ActivationReason why) {
    // Other reasons, such as the right click that opens the context menu, must not reach clicked
    // as well.
    if (why != QSystemTrayIcon::Trigger) return;
    // Read at each click, as the icon may have moved since the last one.
    QRect r = tray->geometry();
    // Without a rectangle from the tray host, the pointer stands in for the icon.
    if (!r.isValid() || r.isEmpty()) r = QRect(QCursor::pos(), QSize(1, 1));
    clicked(r);
  });
  tray->show();
  return tray;
}

}  // namespace qor::chrome
