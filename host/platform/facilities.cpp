/*
 * Carries out the fx: commands that a page sends through its window. call_facility checks the
 * window's label against the command, then picks a branch by name. Simple commands answer before
 * it returns; revealing a file, picking a folder and the updater hand the Answer to callbacks that
 * may run later. Those callbacks hold copies of what they need and never refer to ctx or args,
 * which may be gone by then. A successful null means done, or nothing to report.
 */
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

#include "reveal.hpp"
#include "shell/handler.hpp"
#include "shell/log.hpp"

namespace qor::platform {
namespace {

// Gives the same empty result for a missing key, a value of another type and args that are not an
// object, so callers need one test for all of them.
std::optional<std::string> text_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Runs the updater's check and turns its result into an answer: an error fails, no update succeeds
// with null, and a found update succeeds with its JSON.
void check_update(Updater& updater, const nlohmann::json& args, Answer answer) {
  auto limit = check_limit;
  // An absent or null timeoutMs keeps the default limit. The contains test must come first, since
  // indexing a const JSON object needs the key to exist.
  if (args.is_object() && args.contains("timeoutMs") && !args["timeoutMs"].is_null()) {
    const auto& t = args["timeoutMs"];
    if (!t.is_number_unsigned() || t.get<std::uint64_t>() == 0) {
      answer(false, std::string("invalid args `timeoutMs` for command `fx:updater.check`: expected a positive integer"));
      return;
    }
    limit = std::min(limit, std::chrono::milliseconds(t.get<std::uint64_t>()));
  }
  std::string current = updater.settings().version;
  updater.check(limit, [answer, current](std::expected<Found, std::string> found) {
    if (!found) {
      log::failed("updater.check", found.error());
      answer(false, found.error());
      return;
    }
    nlohmann::ordered_json detail;
    detail["current"] = current;
    // Two layers are unwrapped here: *found is the optional inside the expected, and **found is
    // the JSON inside that. The log gets only the version, while the page gets the whole object.
    detail["found"] = *found ? (**found)["version"] : nlohmann::ordered_json(nullptr);
    log::passing("updater.check", "ok", detail);
    answer(true, *found ? **found : nlohmann::ordered_json(nullptr));
  });
}

void install_update(const FacilityContext& ctx, const nlohmann::json& args, Answer answer) {
  auto id = text_arg(args, "id");
  auto version = text_arg(args, "version");
  if (!id || !version) {
    answer(false, std::string("invalid args for command `fx:updater.install`: expected `id` and `version` strings"));
    return;
  }
  // The window may be closed while the download runs. QPointer then turns null and on_event drops
  // the event; a plain pointer would dangle.
  QPointer<WebWindow> window(ctx.window);
  QString label = ctx.window->label();
  auto on_event = [window, label, id = *id](const nlohmann::ordered_json& event) {
    if (!window) return;
    nlohmann::ordered_json payload;
    payload["id"] = id;
    // The event's fields are copied next to the id at the top level, so the page can match each
    // event to the install call it made.
    for (const auto& [k, v] : event.items()) payload[k] = v;
    window->send(updater_event, label, payload);
  };
  // Progress goes out through on_event, while the final result travels only through the answer.
  // The byte count is logged and not sent to the page.
  ctx.updater->install(*version, on_event, [answer, version = *version](std::expected<std::uint64_t, std::string> done) {
    if (!done) {
      nlohmann::ordered_json detail;
      detail["version"] = version;
      detail["error"] = done.error();
      log::event("updater.install", "fail", detail);
      answer(false, done.error());
      return;
    }
    nlohmann::ordered_json detail;
    detail["version"] = version;
    detail["bytes"] = *done;
    log::event("updater.install", "ok", detail);
    answer(true, nullptr);
  });
}

}  // namespace

void call_facility(const FacilityContext& ctx, const std::string& name, const nlohmann::json& args, Answer answer) {
  const std::string label = ctx.window->label().toStdString();
  // This comes before any branch, so a refused command has no effect and its arguments are not
  // even looked at.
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
    // StrictMode makes a malformed address invalid instead of letting Qt repair it. The host test
    // then turns away an https address that names no server.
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
    // A relative path would depend on the program's working directory, which the page does not
    // know.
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
    // The dialog frees itself on closing through WA_DeleteOnClose, so no pointer to it is kept.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (auto title = text_arg(args, "title")) dialog->setWindowTitle(QString::fromStdString(*title));
    if (auto start = text_arg(args, "defaultPath")) dialog->setDirectory(QString::fromStdString(*start));
    else dialog->setDirectory(QDir::homePath());
    // Shared by both handlers below, because finished is also emitted when a folder was chosen.
    // Without the flag, a choice would be answered twice: with the path and then with null.
    auto done = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, [answer, done](const QString& f) {
      *done = true;
      answer(true, f.toStdString());
    });
    QObject::connect(dialog, &QFileDialog::finished, [answer, done](int) {
      // Closing without a choice is a success with null, not an error.
      if (!*done) answer(true, nullptr);
      *done = true;
    });
    dialog->open();
  } else if (name == "fx:path.home") {
    answer(true, QDir::homePath().toStdString());
  } else if (name == "fx:window.start_drag") {
    // The move belongs to the top-level window, whose handle is null until the native window has
    // been created.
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
    // The answer goes first, since the restart ends the page that waits for it.
    answer(true, nullptr);
    ctx.relaunch();
  } else if (name == "fx:path.qor_home") {
    answer(true, ctx.qor_home.string());
  } else if (name == "fx:updater.endpoint") {
    // The page shows the channel from the endpoint this program was built with.
    if (ctx.updater && ctx.updater->configured()) answer(true, ctx.updater->settings().endpoint);
    else answer(true, nullptr);
  } else if (name == "fx:updater.check" || name == "fx:updater.install") {
    // Without a configured updater these two commands fail, whereas fx:updater.endpoint answers
    // null. The null test must stay ahead of the configured call.
    if (!ctx.updater || !ctx.updater->configured()) {
      answer(false, not_configured);
      return;
    }
    if (name == "fx:updater.check") check_update(*ctx.updater, args, std::move(answer));
    else install_update(ctx, args, std::move(answer));
  } else {
    // Reached by a name that passed the grant check but has no branch here.
    answer(false, "command " + name + " not found");
  }
}

}  // namespace qor::platform
