#include "app.hpp"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "bridge/core.hpp"
#include "bridge/process.hpp"
#include "bridge/paths.hpp"
#include "build_config.hpp"
#include "chrome.hpp"
#include "engine_flags.hpp"
#include "handler.hpp"
#include "labels.hpp"
#include "log.hpp"
#include "names.hpp"
#include "os.hpp"
#include "platform/assets.hpp"
#include "platform/facilities.hpp"
#include "platform/program_settings.hpp"
#include "platform/shots.hpp"
#include "platform/single_instance.hpp"
#include "platform/signals.hpp"
#include "platform/sticky.hpp"
#include "platform/webview.hpp"
#include "platform/window_host.hpp"
#include "sync.hpp"
#include "watch/watch.hpp"

namespace qor::app {
namespace {

using nlohmann::json;

struct Shell {
  std::filesystem::path home;
  platform::QtWindowHost windows;
  platform::WebWindow* main = nullptr;
  platform::WebWindow* popover = nullptr;
  std::unique_ptr<Core> core;
  std::unique_ptr<Popover> popover_state;
  std::shared_ptr<Watch> watch;
  std::unique_ptr<handler::Context> context;
  QMenuBar* menu_bar = nullptr;
  QSystemTrayIcon* tray = nullptr;
  bool chrome_built = false;
  platform::SingleInstance* instance = nullptr;
  platform::Updater* updater = nullptr;
  // The installed program, fixed at start: an update replaces the file under the running process.
  QString program;
};

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// When the menus and the tray are built: this long after the main page has loaded (its first frame
// comes some 25 ms after the load), and at the latest this long after start.
constexpr std::chrono::milliseconds chrome_after_load{200};
constexpr std::chrono::milliseconds chrome_at_latest{3000};

void post(std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); }

void on_window_event(Shell& s, const std::string& label, const char* event) {
  const auto& n = names::get();
  if (label == n.windows.main && std::string_view(event) == "close") {
    log::report("window.main.hide", s.windows.hide(n.windows.main));
  } else if (label == n.windows.main && std::string_view(event) == "focus") {
    if (s.watch) s.watch->focused();
  } else if (label == n.windows.popover && std::string_view(event) == "blur") {
    windows::popover_blurred(s.windows, *s.popover_state, Clock::now());
  }
}

// The re-open request of a second launch: only when no window is visible.
void on_reopen(Shell& s) {
  const auto& n = names::get();
  bool any = false;
  for (const auto* label : {&n.windows.main, &n.windows.popover})
    if (auto v = s.windows.visible(*label); v && *v) any = true;
  if (!any) windows::reveal_main(s.windows);
}

#ifdef Q_OS_MACOS
// The Dock's re-open request reaches Qt as an activation of the application.
class DockReopen : public QObject {
 public:
  explicit DockReopen(Shell& s) : shell_(s) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == qApp && e->type() == QEvent::ApplicationActivate) on_reopen(shell_);
    return false;
  }

 private:
  Shell& shell_;
};
#endif

std::string system_locale_tag() {
  QStringList langs = QLocale::system().uiLanguages();
  return langs.isEmpty() ? std::string() : langs.first().toStdString();
}

void relaunch(Shell& s) {
  // Let the new process own the single-instance socket.
  if (s.instance) s.instance->close();
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  QProcess::startDetached(s.program, args);
  QCoreApplication::exit(0);
}

void build_windows(Shell& s, QWebEngineProfile* profile) {
  const auto& n = names::get();
  auto dispatch = [&s](const QString& label, const std::string& command, const json& args, platform::Answer answer) {
    if (command.starts_with("fx:")) {
      platform::WebWindow* w = s.windows.get(label.toStdString());
      if (!w) return answer(false, std::string("window is gone"));
      platform::call_facility({w, [&s] { relaunch(s); }, s.updater, s.home}, command, args, std::move(answer));
      return;
    }
    if (!s.context) return answer(false, std::string("the shell is not ready"));
    handler::dispatch(*s.context, label.toStdString(), command, args, std::move(answer));
  };

  // The main page's first call is for the remembered overview: asked while its script loads, the
  // answer is there when the script wants it.
  s.main = new platform::WebWindow(QString::fromStdString(n.windows.main), profile, dispatch,
                                   {n.commands.remembered_overview});
  s.main->setWindowTitle(build::product_name);
  s.main->resize(engine_flags::main_window.width, engine_flags::main_window.height);
  s.main->setMinimumSize(820, 560);
  s.main->setAttribute(Qt::WA_DeleteOnClose, false);

  s.popover = new platform::WebWindow(QString::fromStdString(n.windows.popover), profile, dispatch);
  s.popover->setWindowTitle(build::product_name);
  // A tool window: no frame, above others, kept out of the taskbar and the task switcher.
  s.popover->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  s.popover->setAttribute(Qt::WA_X11NetWmWindowTypeUtility, true);
#ifdef Q_OS_MACOS
  s.popover->setAttribute(Qt::WA_MacAlwaysShowToolWindow, true);
#endif
  s.popover->on_show = [w = s.popover] { platform::all_workspaces(w); };
  s.popover->resize(340, 420);
  s.popover->setFixedWidth(340);

  s.windows.add(s.main);
  s.windows.add(s.popover);

  std::string main_label = n.windows.main, popover_label = n.windows.popover;
  s.main->on_close_requested = [&s, main_label] { on_window_event(s, main_label, "close"); };
  s.main->on_activation = [&s, main_label](bool active) {
    if (active) on_window_event(s, main_label, "focus");
  };
  s.popover->on_activation = [&s, popover_label](bool active) {
    if (!active && s.popover->isVisible()) on_window_event(s, popover_label, "blur");
  };
}

void setup(Shell& s, const std::filesystem::path& home, const std::optional<std::string>& backend) {
  s.home = home;
  log::init(home);
  if (backend) {
    nlohmann::ordered_json d;
    d["backend"] = *backend;
    d["reason"] = "a Wayland session lets no window place itself; XWayland can";
    log::event("app.backend", "ok", d);
  }
  if (geteuid() == 0) {
    nlohmann::ordered_json d;
    d["reason"] = "running as root";
    log::event("app.sandbox.off", "ok", d);
  }

  std::optional<std::filesystem::path> shipped;
  QFileInfo bundled(QCoreApplication::applicationDirPath() + "/resources/qor");
  if (bundled.exists() && bundled.isFile()) shipped = std::filesystem::path(bundled.absoluteFilePath().toStdString());
  s.core = std::make_unique<Core>(home, shipped);

  Core* core = s.core.get();
  sync::spawn_blocking([core] { (void)core->stable(); });

  s.popover_state = std::make_unique<Popover>();

  const auto& n = names::get();
  auto* host = &s.windows;
  std::string changed = n.events.changed;
  auto started = Watch::start(
      [host, changed]() -> std::expected<void, std::string> {
        post([host, changed] { (void)host->emit(changed, nullptr, ""); });
        return {};
      },
      home);
  if (started) {
    s.watch = *started;
  } else {
    log::failed("watch.start", started.error());
  }
  s.context.reset(new handler::Context{s.windows, *s.popover_state, *s.core, s.watch, post,
                                       [](std::chrono::milliseconds delay, std::function<void()> fn) {
                                         QTimer::singleShot(delay, qApp, std::move(fn));
                                       }});
}

// The menus and the tray: built once, after the main page's first paint (see run()).
void build_chrome(Shell& s) {
  if (std::exchange(s.chrome_built, true)) return;
  auto lang = labels::system_language(system_locale_tag);
  auto menu_event = [&s](std::string id) { chrome::on_menu_event(s.windows, id); };
  auto edit = [&s](std::string cmd) {
    QWidget* w = QApplication::activeWindow();
    auto* view = qobject_cast<platform::WebWindow*>(w);
    if (!view) return;
    static const std::map<std::string, QWebEnginePage::WebAction> actions = {
        {"undo", QWebEnginePage::Undo}, {"redo", QWebEnginePage::Redo},   {"cut", QWebEnginePage::Cut},
        {"copy", QWebEnginePage::Copy}, {"paste", QWebEnginePage::Paste}, {"selectAll", QWebEnginePage::SelectAll}};
    view->page()->triggerAction(actions.at(cmd));
  };
  auto menu = chrome::application_menu(lang, os::current, menu_event, edit, s.main);
  if (!menu) fatal("failed to build the QOR shell: " + menu.error());
  s.menu_bar = *menu;

  auto tray = chrome::build_tray(
      lang, menu_event,
      [&s](const QRect& r) {
        windows::toggle_popover(s.windows, *s.popover_state,
                                {double(r.x()), double(r.y()), double(r.width()), double(r.height())}, true,
                                Clock::now());
      },
      qApp);
  if (!tray) fatal("failed to build the QOR shell: " + tray.error());
  s.tray = *tray;
}

}  // namespace

int run(int argc, char** argv) {
  os::keep_heaps_trimmed();
  // Chromium refuses to run as root with its sandbox; our tests and CI run as root.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // Before Qt picks its window system: the popover must be placed under the tray icon.
  auto backend = os::window_backend(os::current, os::process_env);
  if (backend) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*backend));
  platform::register_scheme();
  if (os::software_drawing(os::current, os::process_env, os::graphics_device()))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Both pages come from one origin and one profile: one renderer process serves them both
  // instead of a second one that would cost as much memory as the main page itself. The tiles the
  // engine draws into are sized to fit the main window (engine_flags.hpp says why).
  // The engine reads its flags from the environment variable when it is set, else from the
  // arguments; the variable is not set by us, so programs started from here do not inherit it.
  static std::vector<std::string> arg_text(argv, argv + argc);
  if (QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"); !flags.trimmed().isEmpty()) {
    for (const auto& flag : engine_flags::added(engine_flags::split(flags.toStdString())))
      flags += ' ' + QByteArray::fromStdString(flag);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  } else {
    const auto extra = engine_flags::added(arg_text);
    if (!extra.empty() && std::find(arg_text.begin(), arg_text.end(), "--webEngineArgs") == arg_text.end())
      arg_text.emplace_back("--webEngineArgs");
    arg_text.insert(arg_text.end(), extra.begin(), extra.end());
  }
  static std::vector<char*> args;
  for (auto& a : arg_text) args.push_back(a.data());
  args.push_back(nullptr);
  static int arg_count = static_cast<int>(arg_text.size());
  QApplication qt(arg_count, args.data());
  // Our choice is for this process only: terminals and agents started from here keep the session's own.
  if (backend) qunsetenv("QT_QPA_PLATFORM");
  QApplication::setApplicationName(build::product_name);
  QApplication::setApplicationVersion(build::version);
  QApplication::setOrganizationDomain(build::bundle_id);
  // Ties the windows to the installed desktop entry (its icon and name in docks and switchers).
  QGuiApplication::setDesktopFileName(build::bundle_id);
  QApplication::setQuitOnLastWindowClosed(false);

  (void)names::get();
  platform::quit_on_signals(&qt, [](int sig) {
    nlohmann::ordered_json detail;
    detail["from"] = "signal";
    detail["signal"] = sig;
    log::event("app.quit", "ok", detail);
    QCoreApplication::exit(0);
  });

  QString user_home = QDir::homePath();
  auto home = paths::qor_home(user_home.isEmpty() ? std::nullopt
                                                  : std::optional<std::filesystem::path>(user_home.toStdString()));
  if (!home) fatal("failed to build the QOR shell: " + home.error());

  const QString key = platform::instance_key(QString::fromStdString(home->string()));
  bool toggle_request = QCoreApplication::arguments().contains("--popover");
  if (platform::ask_running_instance(key, toggle_request ? "popover" : "reopen")) return 0;

  auto shell = std::make_unique<Shell>();
  shell->program = QCoreApplication::applicationFilePath();
  auto update_settings = platform::built_update_settings();
  update_settings.program = shell->program.toStdString();
  shell->updater = new platform::Updater(std::move(update_settings), &qt);
  QWebEngineProfile* profile = platform::make_profile(&qt);
  build_windows(*shell, profile);
  setup(*shell, *home, backend);
  Shell* s = shell.get();
  shell->instance = new platform::SingleInstance(key, [s](const QString& what) {
    if (what == "popover") {
      QPoint p = QCursor::pos();
      windows::toggle_popover(s->windows, *s->popover_state, {double(p.x()), double(p.y()), 1, 1}, true, Clock::now());
    } else {
      on_reopen(*s);
    }
  }, &qt);

#ifdef Q_OS_MACOS
  qt.installEventFilter(new DockReopen(*s));
#endif
  shell->main->load(QUrl(platform::entry_url));
  // The menus and the tray wait until the main page has loaded and had time to paint. Their set-up
  // (the session bus among it) keeps this thread busy, and this thread also serves the page's files
  // and shows its frames: built before the load, they made the first paint 12-29 ms later. A page
  // that never reports its load still gets them.
  QObject::connect(
      shell->main, &QWebEngineView::loadFinished, shell->main,
      [s] { QTimer::singleShot(chrome_after_load, qApp, [s] { build_chrome(*s); }); }, Qt::SingleShotConnection);
  QTimer::singleShot(chrome_at_latest, qApp, [s] { build_chrome(*s); });
  // The popover's page loads once the main page has, so it does not compete with the first paint;
  // a popover shown before then loads at once.
  auto popover_loaded = std::make_shared<bool>(false);
  auto load_popover = [s, popover_loaded] {
    if (std::exchange(*popover_loaded, true)) return;
    s->popover->load(QUrl(platform::entry_url));
    // Once both pages stand and the fonts they asked for are served, start-up's garbage goes back.
    QObject::connect(s->popover, &QWebEngineView::loadFinished, s->popover,
                     [] { QTimer::singleShot(500, [] { os::release_free_memory(); }); }, Qt::SingleShotConnection);
  };
  QObject::connect(shell->main, &QWebEngineView::loadFinished, shell->popover, load_popover, Qt::SingleShotConnection);
  shell->popover->on_show = [load_popover, shown = std::move(shell->popover->on_show)] {
    load_popover();
    if (shown) shown();
  };
  shell->main->show();
  if (auto dir = qEnvironmentVariable("QOR_SHOTS"); !dir.isEmpty())
    platform::take_shots(dir, shell->main, [s](const QRect& icon) {
      windows::toggle_popover(s->windows, *s->popover_state,
                              {double(icon.x()), double(icon.y()), double(icon.width()), double(icon.height())}, true,
                              Clock::now());
    }, shell->popover);
  int status = qt.exec();
  // However the loop ended, no tool run outlives the host.
  if (auto groups = process::running_groups(); !groups.empty()) {
    nlohmann::ordered_json detail;
    detail["runs"] = groups.size();
    log::event("app.runs.ended", "ok", detail);
  }
  process::end_all_runs();
  // Pages go before the profile they use.
  // Windows, menus and the tray go while the application still exists.
  if (shell->tray) delete shell->tray->contextMenu();
  delete shell->tray;
  delete shell->menu_bar;
  delete shell->main;
  delete shell->popover;
  delete shell->updater;
  // A tool run may still be on a pool thread with a reference to Core: the shared state
  // lives until the process ends.
  (void)shell.release();
  return status;
}

}  // namespace qor::app
