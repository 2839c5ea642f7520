#include "assets.hpp"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QResource>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <span>

#include "shell/os.hpp"

namespace qor::platform {

void register_scheme() {
  QWebEngineUrlScheme s(scheme);
  s.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  s.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  // Secure, so the page gets a secure context and local storage; the policy in index.html still applies.
  s.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(s);
}

bool is_embedded(const QUrl& url) { return url.scheme() == scheme && url.host() == "localhost"; }

namespace {

// The bytes of every uncompressed page file, from the first to the last: one constant block of
// the program. The system maps a file's pages in large runs, so serving one font maps much more
// of its neighbours than the font.
std::span<const uchar> page_files() {
  static const std::span<const uchar> block = [] {
    const uchar* low = nullptr;
    const uchar* high = nullptr;
    QDirIterator it(":/ui", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QResource file(it.next());
      if (!file.isValid() || file.compressionAlgorithm() != QResource::NoCompression || file.size() <= 0) continue;
      const uchar* begin = file.data();
      const uchar* end = begin + file.size();
      if (low == nullptr || begin < low) low = begin;
      if (high == nullptr || end > high) high = end;
    }
    return low == nullptr ? std::span<const uchar>{} : std::span<const uchar>(low, static_cast<std::size_t>(high - low));
  }();
  return block;
}

}  // namespace

void Assets::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (!is_embedded(url) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  QString path = url.path();
  if (path.isEmpty() || path == "/") path = "/index.html";
  if (path.contains("..")) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The page's files are stored uncompressed in the program and served straight from there:
  // no decompression and no copy on the thread that also draws the windows.
  QResource file(":/ui" + path);
  if (!file.isValid() || !QFileInfo(file.absoluteFilePath()).isFile()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  static const QMimeDatabase mime;
  QByteArray type;
  if (path.endsWith(".js")) type = "text/javascript";
  else if (path.endsWith(".css")) type = "text/css";
  else if (path.endsWith(".html")) type = "text/html";
  else if (path.endsWith(".woff2")) type = "font/woff2";
  else if (path.endsWith(".svg")) type = "image/svg+xml";
  else type = mime.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
  auto* buffer = new QBuffer(job);
  if (file.compressionAlgorithm() == QResource::NoCompression) {
    buffer->setData(QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), file.size()));
    // Once served, the page files need not stay in the program's memory: they are megabytes of
    // fonts, and come back from the file cache if asked for again.
    QObject::connect(buffer, &QObject::destroyed, [] {
      const auto block = page_files();
      os::release_read_pages(block.data(), block.size());
    });
  } else
    buffer->setData(file.uncompressedData());
  job->reply(type, buffer);
}

}  // namespace qor::platform
