#include "facilities.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QWindow>

#include "build_config.hpp"
#include "reveal.hpp"
#include "shell/handler.hpp"

namespace qor::platform {
namespace {

std::optional<std::string> text_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

void call_facility(const FacilityContext& ctx, const std::string& name, const nlohmann::json& args, Answer answer) {
  const std::string label = ctx.window->label().toStdString();
  if (!handler::facility_allowed(label, name)) {
    answer(false, name + " is not allowed in the " + label + " window");
    return;
  }
  if (name == "fx:opener.open_url") {
    auto url_text = text_arg(args, "url");
    if (!url_text) {
      answer(false, "invalid args `url` for command `" + name + "`: expected a string");
      return;
    }
    QUrl url(QString::fromStdString(*url_text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) {
      answer(false, "only https addresses may be opened");
      return;
    }
    if (!QDesktopServices::openUrl(url)) {
      answer(false, "no browser could open the address");
      return;
    }
    answer(true, nullptr);
  } else if (name == "fx:opener.reveal") {
    auto path = text_arg(args, "path");
    if (!path || !QDir::isAbsolutePath(QString::fromStdString(*path))) {
      answer(false, "invalid args `path` for command `" + name + "`: expected an absolute path");
      return;
    }
    reveal_file(QString::fromStdString(*path), [answer](std::expected<void, std::string> shown) {
      if (shown) answer(true, nullptr);
      else answer(false, shown.error());
    });
  } else if (name == "fx:clipboard.write_text") {
    auto text = text_arg(args, "text");
    if (!text) {
      answer(false, "invalid args `text` for command `" + name + "`: expected a string");
      return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
      answer(false, "the clipboard is not available");
      return;
    }
    clipboard->setText(QString::fromStdString(*text), QClipboard::Clipboard);
    answer(true, nullptr);
  } else if (name == "fx:dialog.pick_folder") {
    // Not modal-blocking: the answer comes when the dialog closes.
    auto* dialog = new QFileDialog(ctx.window);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (auto title = text_arg(args, "title")) dialog->setWindowTitle(QString::fromStdString(*title));
    if (auto start = text_arg(args, "defaultPath")) dialog->setDirectory(QString::fromStdString(*start));
    else dialog->setDirectory(QDir::homePath());
    auto done = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, [answer, done](const QString& f) {
      *done = true;
      answer(true, f.toStdString());
    });
    QObject::connect(dialog, &QFileDialog::finished, [answer, done](int) {
      if (!*done) answer(true, nullptr);
      *done = true;
    });
    dialog->open();
  } else if (name == "fx:path.home") {
    answer(true, QDir::homePath().toStdString());
  } else if (name == "fx:window.start_drag") {
    QWindow* w = ctx.window->window()->windowHandle();
    if (!w || !w->startSystemMove()) {
      answer(false, "the window system cannot start a drag");
      return;
    }
    answer(true, nullptr);
  } else if (name == "fx:window.toggle_maximize") {
    QWidget* w = ctx.window->window();
    if (w->isMaximized()) w->showNormal();
    else w->showMaximized();
    answer(true, nullptr);
  } else if (name == "fx:process.relaunch") {
    answer(true, nullptr);
    ctx.relaunch();
  } else if (name == "fx:updater.check" || name == "fx:updater.install") {
    if (std::string(build::update_endpoint).empty() || std::string(build::update_public_key).empty()) {
      answer(false, "updates are not configured in this build");
      return;
    }
    answer(false, "updates are not available in this build yet");
  } else {
    answer(false, "command " + name + " not found");
  }
}

}  // namespace qor::platform
