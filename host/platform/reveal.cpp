/*
 * Shows a file in the desktop's file manager. Where D-Bus is built in and connected, it asks the
 * file manager to select the item; otherwise, or if that call fails, it opens the folder. The done
 * callback may run before reveal_file returns or later from the event loop, so callers must cope
 * with both.
 */
#include "reveal.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#ifdef QOR_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace qor::platform {
namespace {

std::expected<void, std::string> open_folder(const QFileInfo& info) {
  // A directory is opened itself; for a file, its parent folder is opened.
  QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    return std::unexpected("no file manager could show " + info.absoluteFilePath().toStdString());
  return {};
}

}  // namespace

void reveal_file(const QString& path, Revealed done) {
  QFileInfo info(path);
  if (!info.exists()) {
    done(std::unexpected("no such file: " + path.toStdString()));
    return;
  }
#ifdef QOR_HAVE_DBUS
  // The freedesktop file-manager interface selects the item; every common Linux file manager offers it.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // A file manager that is started by the call may take a while to answer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, info, done](QDBusPendingCallWatcher*) {
      // Deletion is deferred because the watcher is still emitting the signal that runs this
      // handler.
      watcher->deleteLater();
      QDBusPendingReply<> reply = *watcher;
      if (!reply.isError()) {
        done({});
        return;
      }
      // An error reply or a timeout still gets the folder opened, and done reports how that went.
      done(open_folder(info));
    });
    // The handler above now owns the outcome; falling through would open the folder as well and
    // call done twice.
    return;
  }
#endif
  done(open_folder(info));
}

}  // namespace qor::platform
