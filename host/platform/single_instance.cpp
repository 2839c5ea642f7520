/*
 * Uses a named local socket as the claim to be the running instance. A later launch derives the
 * same name, connects and sends one line, and the listener passes a recognised word to its
 * callback. Ask first and construct the listener only when nobody answered, because it removes a
 * name it cannot listen on.
 */
#include "single_instance.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <unistd.h>

namespace qor::platform {

QString instance_key(const QString& home) {
  // Cleaning the absolute path gives "a/b/" and "a/b" the same key; symbolic links are not
  // resolved.
  QByteArray h = QCryptographicHash::hash(QDir::cleanPath(QDir(home).absolutePath()).toUtf8(), QCryptographicHash::Sha256);
  return QString("qor-desktop-%1-%2").arg(::getuid()).arg(QString::fromLatin1(h.toHex().left(16)));
}

bool ask_running_instance(const QString& key, const QByteArray& message) {
  QLocalSocket socket;
  socket.connectToServer(key);
  if (!socket.waitForConnected(500)) return false;
  socket.write(message + "\n");
  // Each wait is bounded by 500 ms, and neither changes the result.
  socket.waitForBytesWritten(500);
  socket.waitForReadyRead(500);
  socket.disconnectFromServer();
  return true;
}

SingleInstance::SingleInstance(const QString& key, std::function<void(const QString&)> request, QObject* parent)
    : QObject(parent), request_(std::move(request)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(key)) {
    // A socket left by a crashed instance: nobody answered it, so take it over.
    QLocalServer::removeServer(key);
    server_.listen(key);
  }
  QObject::connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_.nextPendingConnection()) {
      QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
        const QString what = QString::fromUtf8(s->readAll()).trimmed();
        if (what == "reopen" || what == "popover") {
          s->write("ok\n");
          request_(what);
        }
        s->disconnectFromServer();
      });
      QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    }
  });
}

}  // namespace qor::platform
