// One window, one tiny page served from a secure local scheme, with an on-disk profile like the
// program's (QOR_WEB_PROFILE), so warm and cold starts compare like with like.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "shell/os.hpp"

#include <unistd.h>

namespace {

constexpr char page[] =
    "<!doctype html><html><head><meta charset=utf-8><title>floor</title></head>"
    "<body><h1>floor</h1><script>"
    // Ready as soon as something is painted: the floor has nothing more to draw.
    "requestAnimationFrame(()=>setTimeout(()=>{document.body.dataset.ready='true';performance.mark('qor-ready')}));"
    "</script></body></html>";

class Handler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(page));
    job->reply("text/html", buffer);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QWebEngineUrlScheme s("floor");
  s.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  s.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  s.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(s);
  if (qor::os::software_drawing(qor::os::current, qor::os::process_env, qor::os::graphics_device()))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  QString dir = qEnvironmentVariable("QOR_WEB_PROFILE");
  if (dir.isEmpty()) dir = QDir::tempPath() + "/qor-floor-web";
  QDir().mkpath(dir);
  QWebEngineProfile profile("floor");
  profile.setPersistentStoragePath(dir);
  profile.setCachePath(dir + "/cache");
  profile.setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile.installUrlSchemeHandler("floor", new Handler(&profile));

  auto* view = new QWebEngineView;
  view->setPage(new QWebEnginePage(&profile, view));
  // The size of the program's main window: both sides draw the same area.
  view->resize(1040, 700);
  view->load(QUrl("floor://localhost/"));
  view->show();
  int status = app.exec();
  delete view;
  return status;
}
