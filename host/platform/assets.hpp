#pragma once
// Serves the embedded page from app://localhost/ and refuses everything else.
#include <QWebEngineUrlSchemeHandler>

namespace qor::platform {

inline constexpr const char* scheme = "app";
inline constexpr const char* entry_url = "app://localhost/index.html";

// Must run before the application object exists.
void register_scheme();

class Assets : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

// True for addresses of the embedded page itself.
bool is_embedded(const QUrl& url);

}  // namespace qor::platform
