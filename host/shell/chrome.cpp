#include "chrome.hpp"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>

#include "build_config.hpp"
#include "log.hpp"
#include "names.hpp"

namespace qor::chrome {

Texts texts(labels::Language lang) {
  if (lang == labels::Language::chinese)
    return {QString::fromUtf8("设置…"), QString::fromUtf8("编辑"), QString::fromUtf8("窗口"),
            QString::fromUtf8("打开 QOR"), QString::fromUtf8("退出 QOR")};
  return {QString::fromUtf8("Settings…"), "Edit", "Window", "Open QOR", "Quit QOR"};
}

void on_menu_event(WindowHost& host, std::string_view id) {
  if (id == "quit") {
    windows::exit(host, "tray");
  } else if (id == "settings") {
    windows::reveal_main(host);
    const auto& n = names::get();
    log::report("settings.emit", host.emit(n.events.settings, nullptr, n.windows.main));
  } else if (id == "open-main") {
    windows::reveal_main(host);
  }
}

std::expected<QMenuBar*, std::string> application_menu(labels::Language lang, std::function<void(std::string)> menu_event,
                                                       std::function<void(std::string)> edit) {
  Texts t = texts(lang);
  // Parentless: the global menu where the platform has one.
  auto* bar = new QMenuBar(nullptr);
  QMenu* app = bar->addMenu("QOR");
  QAction* about = app->addAction(lang == labels::Language::chinese ? QString::fromUtf8("关于 QOR") : "About QOR");
  about->setMenuRole(QAction::AboutRole);
  QObject::connect(about, &QAction::triggered, [] {
    QMessageBox::about(nullptr, build::product_name,
                       QString("%1 %2").arg(build::product_name, build::version));
  });
  app->addSeparator();
  QAction* settings = app->addAction(t.settings);
  settings->setShortcut(QKeySequence("Ctrl+,"));
  settings->setMenuRole(QAction::PreferencesRole);
  QObject::connect(settings, &QAction::triggered, [menu_event] { menu_event("settings"); });
  app->addSeparator();
  QAction* hide = app->addAction(lang == labels::Language::chinese ? QString::fromUtf8("隐藏 QOR") : "Hide QOR");
  hide->setShortcut(QKeySequence("Ctrl+H"));
  QObject::connect(hide, &QAction::triggered, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  });
  QAction* others = app->addAction(lang == labels::Language::chinese ? QString::fromUtf8("隐藏其他") : "Hide Others");
  others->setEnabled(true);
  QAction* all = app->addAction(lang == labels::Language::chinese ? QString::fromUtf8("全部显示") : "Show All");
  QObject::connect(all, &QAction::triggered, [menu_event] { menu_event("open-main"); });
  app->addSeparator();
  QAction* quit = app->addAction(lang == labels::Language::chinese ? QString::fromUtf8("退出 QOR") : "Quit QOR");
  quit->setShortcut(QKeySequence::Quit);
  quit->setMenuRole(QAction::QuitRole);
  // The standard quit path: no log line.
  QObject::connect(quit, &QAction::triggered, [] { QCoreApplication::exit(0); });

  QMenu* edit_menu = bar->addMenu(t.edit);
  struct Std {
    const char* en;
    const char* zh;
    QKeySequence::StandardKey key;
    const char* command;
  };
  const Std items[] = {{"Undo", "撤销", QKeySequence::Undo, "undo"},   {"Redo", "重做", QKeySequence::Redo, "redo"},
                       {nullptr, nullptr, QKeySequence::UnknownKey, ""}, {"Cut", "剪切", QKeySequence::Cut, "cut"},
                       {"Copy", "拷贝", QKeySequence::Copy, "copy"},     {"Paste", "粘贴", QKeySequence::Paste, "paste"},
                       {"Select All", "全选", QKeySequence::SelectAll, "selectAll"}};
  for (const auto& it : items) {
    if (!it.en) {
      edit_menu->addSeparator();
      continue;
    }
    QAction* a = edit_menu->addAction(lang == labels::Language::chinese ? QString::fromUtf8(it.zh) : it.en);
    a->setShortcut(it.key);
    std::string cmd = it.command;
    QObject::connect(a, &QAction::triggered, [edit, cmd] { edit(cmd); });
  }

  QMenu* win = bar->addMenu(t.window);
  QAction* minimize = win->addAction(lang == labels::Language::chinese ? QString::fromUtf8("最小化") : "Minimize");
  minimize->setShortcut(QKeySequence("Ctrl+M"));
  QObject::connect(minimize, &QAction::triggered, [] {
    if (QWidget* w = QApplication::activeWindow()) w->showMinimized();
  });
  QAction* close = win->addAction(lang == labels::Language::chinese ? QString::fromUtf8("关闭窗口") : "Close Window");
  close->setShortcut(QKeySequence::Close);
  QObject::connect(close, &QAction::triggered, [] {
    if (QWidget* w = QApplication::activeWindow()) w->close();
  });
  return bar;
}

std::expected<QSystemTrayIcon*, std::string> build_tray(labels::Language lang,
                                                        std::function<void(std::string)> menu_event,
                                                        std::function<void(const QRect&)> clicked, QObject* parent) {
  Texts t = texts(lang);
  QIcon icon(":/host/tray.png");
  if (icon.isNull()) return std::unexpected(std::string("tray image is missing"));
  icon.setIsMask(true);  // a template image, tinted by the system
  auto* tray = new QSystemTrayIcon(icon, parent);
  tray->setToolTip("QOR");
  auto* menu = new QMenu();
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
    if (why != QSystemTrayIcon::Trigger) return;
    QRect r = tray->geometry();
    // Without a rectangle from the tray host, the pointer stands in for the icon.
    if (!r.isValid() || r.isEmpty()) r = QRect(QCursor::pos(), QSize(1, 1));
    clicked(r);
  });
  tray->show();
  return tray;
}

}  // namespace qor::chrome
