#pragma once
// The two web-view windows, their pages and the bridge object each page talks to.
#include <QObject>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

class QWebEngineProfile;
class QWebChannel;

namespace qor::platform {

// One answer per call: ok with a JSON value, or the error value.
using Answer = std::function<void(bool ok, const nlohmann::ordered_json& value)>;
using Dispatch = std::function<void(const QString& label, const std::string& command, const nlohmann::json& args,
                                    Answer answer)>;

// The object a page sees as `host` on its web channel. The label is the host's, never the page's word.
class Channel : public QObject {
  Q_OBJECT
 public:
  Channel(QString label, Dispatch dispatch, QObject* parent);
  const QString& label() const { return label_; }

 public slots:
  void invoke(int id, const QString& command, const QString& args);

 signals:
  void answer(int id, bool ok, const QString& value);
  void event(const QString& name, const QString& target, const QString& payload);

 private:
  QString label_;
  Dispatch dispatch_;
};

// Keeps the page on the embedded assets: no navigation away, no new windows.
class Page : public QWebEnginePage {
  Q_OBJECT
 public:
  Page(QWebEngineProfile* profile, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;
};

class WebWindow : public QWebEngineView {
  Q_OBJECT
 public:
  // `early` names commands without arguments that the page asks first: the bridge asks them as
  // soon as it is connected, while the page's script is still loading, and hands the page that
  // answer on its first call.
  WebWindow(QString label, QWebEngineProfile* profile, Dispatch dispatch, std::vector<std::string> early = {},
            QWidget* parent = nullptr);

  const QString& label() const { return channel_->label(); }
  Channel* channel() const { return channel_; }
  // Sends an event to this window's page.
  void send(const QString& name, const QString& target, const nlohmann::ordered_json& payload);

  std::function<void()> on_close_requested;  // when set, the close is cancelled and this runs
  std::function<void(bool active)> on_activation;
  std::function<void()> on_show;  // just before the window is mapped

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  Channel* channel_;
  QWebChannel* web_channel_;
};

// The shared persistent profile, with the embedded-asset scheme and a request filter.
QWebEngineProfile* make_profile(QObject* parent);

}  // namespace qor::platform
