// A stand-in file manager on the session bus for the end-to-end tests: it owns the freedesktop
// file-manager name and appends every call it receives, as one JSON line, to the file it is given.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <cstdio>

// Qt exports the public slots below as D-Bus methods under the interface named by Q_CLASSINFO, so
// renaming a slot or changing its parameter types changes what callers can reach. Each slot only
// hands its own name and arguments to note().
class FileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  explicit FileManager(QString record) : record_(std::move(record)) {}

 public slots:
  void ShowItems(const QStringList& uris, const QString& startup_id) { note("ShowItems", uris, startup_id); }
  void ShowFolders(const QStringList& uris, const QString& startup_id) { note("ShowFolders", uris, startup_id); }
  void ShowItemProperties(const QStringList& uris, const QString& startup_id) {
    note("ShowItemProperties", uris, startup_id);
  }

 private:
  // The file is opened for each call and closed on return, before Qt sends the reply, so a caller
  // that waited for the answer can already read its line.
  void note(const char* method, const QStringList& uris, const QString& startup_id) {
    QFile f(record_);
    if (!f.open(QIODevice::Append)) return;
    QJsonObject line{{"method", method}, {"uris", QJsonArray::fromStringList(uris)}, {"startupId", startup_id}};
    f.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
  }
  QString record_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: fake_file_manager RECORD_FILE\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  FileManager fm(QString::fromLocal8Bit(argv[1]));
  // The object goes first, so whoever sees the name appear finds it already answering.
  if (!bus.registerObject("/org/freedesktop/FileManager1", &fm, QDBusConnection::ExportAllSlots) ||
      !bus.registerService("org.freedesktop.FileManager1")) {
    std::fprintf(stderr, "fake_file_manager: cannot own the name: %s\n", bus.lastError().message().toUtf8().constData());
    return 1;
  }
  // Stdout into a pipe is block-buffered; without the flush a waiting parent would not see this
  // line while the event loop runs.
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "fake_file_manager.moc"
