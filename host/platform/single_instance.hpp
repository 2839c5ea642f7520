#pragma once
// One running program per user and tool home: a second launch asks the first to re-open.
#include <QLocalServer>
#include <functional>

namespace qor::platform {

QString instance_key(const QString& home);

// True when another instance answered; `message` is "reopen" or "popover".
bool ask_running_instance(const QString& key, const QByteArray& message);

class SingleInstance : public QObject {
 public:
  SingleInstance(const QString& key, std::function<void(const QString&)> request, QObject* parent);
  bool listening() const { return server_.isListening(); }
  void close() { server_.close(); }

 private:
  QLocalServer server_;
  std::function<void(const QString&)> request_;
};

}  // namespace qor::platform
