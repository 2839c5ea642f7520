#pragma once
// Demo screenshots: once the main page has drawn, save it, show the popover, save it, exit.
#include <QRect>
#include <QString>
#include <functional>

#include "webview.hpp"

namespace qor::platform {

void take_shots(const QString& dir, WebWindow* main, std::function<void(const QRect& icon)> show_popover,
                WebWindow* popover);

}  // namespace qor::platform
