#include "shots.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace qor::platform {
namespace {

// Polls the page until it says it has drawn (body[data-ready]) or `limit_ms` passed.
void when_drawn(WebWindow* w, int limit_ms, std::function<void()> then) {
  auto waited = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [w, limit_ms, then, waited, poll] {
    w->page()->runJavaScript("document.body && document.body.dataset.ready === 'true'", [=](const QVariant& v) {
      if (v.toBool() || *waited >= limit_ms) {
        // One more frame for fonts and transitions to settle.
        QTimer::singleShot(600, then);
        return;
      }
      *waited += 200;
      QTimer::singleShot(200, *poll);
    });
  };
  QTimer::singleShot(200, *poll);
}

bool save(WebWindow* w, const QString& path) {
  bool ok = w->grab().save(path, "PNG");
  std::fprintf(stderr, "%s %s\n", ok ? "saved" : "could not save", path.toUtf8().constData());
  return ok;
}

}  // namespace

void take_shots(const QString& dir, WebWindow* main, std::function<void(const QRect& icon)> show_popover,
                WebWindow* popover) {
  QDir().mkpath(dir);
  when_drawn(main, 20000, [=] {
    bool ok = save(main, dir + "/main.png");
    // Stand in for a tray icon at the right end of a top bar.
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    show_popover(QRect(screen.right() - 80, screen.top(), 24, 24));
    when_drawn(popover, 20000, [=] {
      bool ok2 = save(popover, dir + "/popover.png");
      QCoreApplication::exit(ok && ok2 ? 0 : 1);
    });
  });
}

}  // namespace qor::platform
