/*
 * Builds web windows whose pages are confined to embedded content and reach the host through a
 * single channel object. A page call arrives with an id and JSON text, goes to the dispatch
 * function together with the window's own label, and is answered by a signal that carries the same
 * id. Events go the other way as signals on that channel. The profile adds the asset scheme and
 * the request filter, so it has to be made before the windows that use it.
 */
#include "webview.hpp"

#include <QCloseEvent>
#include <QShowEvent>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <cstdio>

#include "assets.hpp"
#include "shell/os.hpp"

namespace qor::platform {
namespace {

QString json_text(const nlohmann::ordered_json& v) {
  // Invalid UTF-8 is replaced instead of making dump() throw.
  return QString::fromStdString(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Nothing but the embedded page (and its inline data) may be loaded: the engine in this
// distribution gets no security updates, so remote content is refused here as well as by the policy.
class Filter : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    const QString s = url.scheme();
    // The scheme decides for data, blob and qrc, which need no network host; a request with
    // another scheme has to be an embedded address.
    if (is_embedded(url) || s == "data" || s == "blob" || s == "qrc") return;
    info.block(true);
  }
};

// Values are inserted as JSON text, so the label main becomes the quoted literal "main" and needs
// no further escaping in the script.
QString shim_source(const QString& label, const std::vector<std::string>& early) {
  QFile channel_js(":/qtwebchannel/qwebchannel.js");
  QFile shim(":/host/bridge_shim.js");
  channel_js.open(QIODevice::ReadOnly);
  shim.open(QIODevice::ReadOnly);
  QString label_literal = json_text(label.toStdString());
  QString platform_literal = json_text(std::string(os::name(os::current)));
  return QString::fromUtf8(channel_js.readAll()) + "\n" +
         QString::fromUtf8(shim.readAll())
             .replace("__QOR_LABEL__", label_literal)
             .replace("__QOR_PLATFORM__", platform_literal)
             .replace("__QOR_EARLY__", json_text(nlohmann::ordered_json(early)));
}

}  // namespace

Channel::Channel(QString label, Dispatch dispatch, QObject* parent)
    : QObject(parent), label_(std::move(label)), dispatch_(std::move(dispatch)) {}

void Channel::invoke(int id, const QString& command, const QString& args_text) {
  auto args = nlohmann::json::parse(args_text.toStdString(), nullptr, false);
  // The answer may come after the window is gone; the guarded pointer then turns it into a no-op.
  QPointer<Channel> self(this);
  auto answer_fn = [self, id](bool ok, const nlohmann::ordered_json& value) {
    if (self) Q_EMIT self->answer(id, ok, json_text(value));
  };
  // Parsing is set not to throw, so bad text gives a discarded value. The page still gets an
  // answer under its id, and nothing is dispatched.
  if (args.is_discarded()) {
    answer_fn(false, "invalid args for command " + command.toStdString() + ": not JSON");
    return;
  }
  dispatch_(label_, command.toStdString(), args, answer_fn);
}

Page::Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  if (is_embedded(url)) return true;
  std::fprintf(stderr, "refused navigation of %s to %s\n", is_main_frame ? "page" : "frame",
               url.toDisplayString().toUtf8().constData());
  return false;
}

// Returning null refuses the new window, whatever asked for it.
QWebEnginePage* Page::createWindow(WebWindowType) { return nullptr; }

void Page::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                    const QString& source) {
  if (level == ErrorMessageLevel || qEnvironmentVariableIsSet("QOR_PAGE_CONSOLE"))
    std::fprintf(stderr, "page: %s (%s:%d)\n", message.toUtf8().constData(), source.toUtf8().constData(), line);
}

WebWindow::WebWindow(QString label, QWebEngineProfile* profile, Dispatch dispatch, std::vector<std::string> early,
                     QWidget* parent)
    : QWebEngineView(parent) {
  auto* page = new Page(profile, this);
  setPage(page);
  channel_ = new Channel(label, std::move(dispatch), this);
  web_channel_ = new QWebChannel(this);
  // The name under which page scripts find the object; it is registered before the page gets the
  // channel.
  web_channel_->registerObject("host", channel_);
  page->setWebChannel(web_channel_, QWebEngineScript::MainWorld);

  QWebEngineScript script;
  script.setName("qor-bridge");
  // Injected before the page's own scripts run, and in the same world, so they can use what it
  // defines. Subframes do not get it.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(shim_source(label, early));
  page->scripts().insert(script);

  auto* s = page->settings();
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  // The page copies reports to the clipboard; pasting from script stays off.
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  setContextMenuPolicy(Qt::NoContextMenu);
}

void WebWindow::send(const QString& name, const QString& target, const nlohmann::ordered_json& payload) {
  Q_EMIT channel_->event(name, target, json_text(payload));
}

void WebWindow::closeEvent(QCloseEvent* e) {
  if (on_close_requested) {
    // The event is ignored before the callback runs, so the window stays open unless the callback
    // itself does something about it.
    e->ignore();
    on_close_requested();
    return;
  }
  QWebEngineView::closeEvent(e);
}

void WebWindow::changeEvent(QEvent* e) {
  // isActiveWindow() already gives the new state here, so the callback hears both gaining and
  // losing activation.
  if (e->type() == QEvent::ActivationChange && on_activation) on_activation(isActiveWindow());
  QWebEngineView::changeEvent(e);
}

void WebWindow::showEvent(QShowEvent* e) {
  if (on_show) on_show();
  QWebEngineView::showEvent(e);
}

QWebEngineProfile* make_profile(QObject* parent) {
  QString dir = qEnvironmentVariable("QOR_WEB_PROFILE");
  // The environment variable takes the place of the default folder when it is set and not empty.
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/web";
  QDir().mkpath(dir);
  auto* profile = new QWebEngineProfile("qor", parent);
  profile->setPersistentStoragePath(dir);
  profile->setCachePath(dir + "/cache");
  // Page storage persists in the folder above, while the HTTP cache stays in memory and cookies
  // end with the process.
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile->setSpellCheckEnabled(false);
  // The handler and the filter are children of the profile, so they live as long as it does.
  profile->installUrlSchemeHandler(scheme, new Assets(profile));
  profile->setUrlRequestInterceptor(new Filter(profile));
  return profile;
}

}  // namespace qor::platform
