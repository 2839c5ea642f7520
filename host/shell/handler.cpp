/*
 * Checks and runs the commands a window sends. A static table lists each command's arguments,
 * check_args tests a request against it, and dispatch then picks a branch by name. Work that can
 * block goes to run_async, which runs it on the pool and posts the reply to the event loop; the
 * other branches act and reply before dispatch returns. A new command needs both a table row and a
 * branch in dispatch, because with a row alone it would pass the check and get no reply.
 * facility_allowed stands apart and grants facilities by window name.
 */
#include "handler.hpp"

#include <array>
#include <filesystem>

#include "bridge/invoke.hpp"
#include "bridge/lines.hpp"
#include "bridge/remembered.hpp"
#include "log.hpp"
#include "names.hpp"
#include "sync.hpp"

namespace qor::handler {
namespace {

using nlohmann::json;

enum class Kind { text, number, unsigned_integer, texts, any };

struct Arg {
  std::string_view name;
  Kind kind;
  bool required;
};

struct Command {
  std::string_view name;
  std::vector<Arg> args;
};

const std::vector<Command>& table() {
  // Built on the first call and kept for the life of the process, so the pointers find hands out
  // stay valid. The string views point at literals.
  static const std::vector<Command> t = {
      {"qor", {{"args", Kind::texts, true}, {"stdin", Kind::text, false}, {"lang", Kind::text, false},
               {"timeoutMs", Kind::unsigned_integer, false}}},
      {"qor_stream", {{"args", Kind::texts, true}, {"stdin", Kind::text, false}, {"lang", Kind::text, false},
                      {"id", Kind::text, true}}},
      {"watch_paths", {{"paths", Kind::texts, true}}},
      {"remembered_overview", {}},
      {"show_main", {{"navigation", Kind::any, false}}},
      {"hide_popover", {}},
      {"size_popover", {{"height", Kind::number, true}}},
      {"quit", {}},
      {"log_event", {{"what", Kind::text, true}, {"detail", Kind::any, true}}},
  };
  return t;
}

const Command* find(std::string_view name) {
  for (const auto& c : table())
    if (c.name == name) return &c;
  return nullptr;
}

std::string_view kind_text(Kind k) {
  switch (k) {
    case Kind::text: return "a string";
    case Kind::number: return "a number";
    case Kind::unsigned_integer: return "a non-negative integer";
    case Kind::texts: return "an array of strings";
    case Kind::any: return "a JSON value";
  }
  return "";
}

bool matches(const json& v, Kind k) {
  switch (k) {
    case Kind::text: return v.is_string();
    case Kind::number: return v.is_number();
    // The JSON library may hold a non-negative integer as signed or unsigned, depending on how the
    // value was made, so both forms are accepted. 5 passes either way; -1 and 5.0 do not.
    case Kind::unsigned_integer: return v.is_number_unsigned() || (v.is_number_integer() && v.get<long long>() >= 0);
    case Kind::texts:
      if (!v.is_array()) return false;
      // An empty array passes; one element that is not a string refuses the whole array.
      for (const auto& e : v)
        if (!e.is_string()) return false;
      return true;
    case Kind::any: return true;
  }
  return false;
}

// A null value counts as absent. Any other value must already be known to be a string, since get
// throws on a different type.
std::optional<std::string> opt_text(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

// Expects arguments that check_args has accepted: "args" must be there and each value must have
// its type, or the library throws.
invoke::Call call_of(const json& args) {
  invoke::Call c;
  c.args = args.at("args").get<std::vector<std::string>>();
  c.stdin_text = opt_text(args, "stdin");
  c.lang = opt_text(args, "lang");
  if (auto it = args.find("timeoutMs"); it != args.end() && !it->is_null()) c.timeout_ms = it->get<std::uint64_t>();
  return c;
}

// Runs blocking work on the pool and replies on the event-loop thread.
void run_async(Context& ctx, std::function<std::expected<nlohmann::ordered_json, std::string>()> work, Reply reply,
               std::function<void()> before_reply = nullptr) {
  // Copied so that the closure holds no reference to ctx, which the pool may outlast.
  auto post = ctx.post;
  sync::spawn_blocking([work = std::move(work), reply = std::move(reply), post, before_reply] {
    std::expected<nlohmann::ordered_json, std::string> result;
    // Every exception becomes an error result, so work that throws still reaches the reply below.
    try {
      result = work();
    } catch (const std::exception& e) {
      result = std::unexpected(std::string(e.what()));
    } catch (...) {
      result = std::unexpected(std::string("background task failed"));
    }
    // Runs on the pool thread, after failed work too. Because post keeps posting order, whatever
    // this hook posts runs ahead of the reply.
    if (before_reply) before_reply();
    post([reply, result = std::move(result)] {
      if (result)
        reply(true, *result);
      else
        reply(false, result.error());
    });
  });
}

}  // namespace

bool is_host_command(std::string_view command) { return find(command) != nullptr; }

std::expected<void, std::string> check_args(std::string_view command, const json& args) {
  const Command* c = find(command);
  if (c == nullptr) return std::unexpected("command " + std::string(command) + " not found");
  // Null stands for no arguments: it passes for a command without required ones, and otherwise
  // ends in the missing key error below.
  if (!args.is_null() && !args.is_object())
    return std::unexpected("invalid args for command " + std::string(command) + ": expected an object");
  for (const auto& a : c->args) {
    bool present = args.is_object() && args.contains(a.name);
    const json* v = present ? &args.at(std::string(a.name)) : nullptr;
    // Null is treated by kind. For an optional argument it means absent; for a required argument
    // of kind any it is a valid value, so {"detail": null} passes; for a required string it goes
    // on to matches, so {"what": null} is refused with "expected a string".
    bool absent = v == nullptr || (v->is_null() && !a.required) || (v->is_null() && a.kind == Kind::any);
    if (absent) {
      if (a.required && v == nullptr)
        return std::unexpected("invalid args `" + std::string(a.name) + "` for command `" + std::string(command) +
                               "`: command " + std::string(command) + " missing required key " + std::string(a.name));
      continue;
    }
    if (!matches(*v, a.kind))
      return std::unexpected("invalid args `" + std::string(a.name) + "` for command `" + std::string(command) +
                             "`: expected " + std::string(kind_text(a.kind)));
  }
  return {};
}

void dispatch(Context& ctx, std::string_view window, std::string_view command, const json& args_in, Reply reply) {
  // With null turned into an empty object, the branches below can use find and at without a case
  // of their own.
  const json args = args_in.is_null() ? json::object() : args_in;
  // This also refuses unknown names, and the branches below rely on it for the types they read.
  if (auto ok = check_args(command, args); !ok) {
    reply(false, ok.error());
    return;
  }
  const auto& n = names::get();
  std::string win(window);

  if (command == "qor" || command == "qor_stream") {
    invoke::Call call = call_of(args);
    // The closures keep plain pointers to the core and the window host, so both must outlive work
    // still running on the pool.
    Core* core = &ctx.core;
    if (command == "qor") {
      run_async(ctx, [core, win, call] { return invoke::qor(*core, win, call); }, std::move(reply));
    } else {
      std::string id = args.at("id").get<std::string>();
      WindowHost* host = &ctx.windows;
      std::string line_event = n.events.line;
      // Sits between the stream and the window: the sink adds lines while the work runs, and
      // finish is called once the work has ended but before the reply is posted, so that the last
      // lines do not trail the answer.
      auto batcher = lines::Batcher::make(id, ctx.post, ctx.post_later,
                                          [host, line_event](const nlohmann::ordered_json& payload) {
                                            (void)host->emit(line_event, payload, "");
                                          });
      // Each payload must carry a string under "line": the lookup on a const object requires the
      // key, and get_ref throws on another type.
      invoke::LineSink sink = [batcher](const nlohmann::ordered_json& line) {
        batcher->add(line["line"].get_ref<const std::string&>());
      };
      run_async(ctx, [core, win, call, id, sink] { return invoke::qor_stream(*core, win, call, id, sink); },
                std::move(reply), [batcher] { batcher->finish(); });
    }
    return;
  }
  if (command == "watch_paths") {
    if (!ctx.watch) {
      reply(false, "file watching is not running");
      return;
    }
    std::vector<std::string> absolute;
    // Relative paths are dropped without an error. On a POSIX system ["/a", "b"] registers only
    // "/a", and a list of relative paths registers an empty list.
    for (const auto& p : args.at("paths"))
      if (std::filesystem::path(p.get<std::string>()).is_absolute()) absolute.push_back(p.get<std::string>());
    // The shared pointer is copied into the closure, which keeps the watcher alive until the
    // registration has run.
    auto watch = ctx.watch;
    run_async(ctx, [watch, absolute]() -> std::expected<nlohmann::ordered_json, std::string> {
      auto r = watch->register_paths(absolute);
      if (!r) return std::unexpected(r.error());
      return nullptr;
    }, std::move(reply));
    return;
  }
  if (command == "remembered_overview") {
    // Held by value, so the pool thread does not touch the core.
    auto home = ctx.core.home();
    run_async(ctx, [home]() -> std::expected<nlohmann::ordered_json, std::string> {
      auto text = remembered::overview(home);
      // A missing overview is a successful answer of null, not an error.
      return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
    }, std::move(reply));
    return;
  }
  if (command == "show_main") {
    std::optional<json> nav;
    if (auto it = args.find("navigation"); it != args.end() && !it->is_null()) nav = *it;
    windows::show_main(ctx.windows, nav);
    reply(true, nullptr);
    return;
  }
  if (command == "hide_popover") {
    windows::hide(ctx.windows);
    reply(true, nullptr);
    return;
  }
  if (command == "size_popover") {
    windows::size_popover(ctx.windows, ctx.popover, args.at("height").get<double>());
    reply(true, nullptr);
    return;
  }
  if (command == "log_event") {
    log::log_event(args.at("what").get<std::string>(), args.contains("detail") ? args.at("detail") : json(nullptr));
    reply(true, nullptr);
    return;
  }
  if (command == "quit") {
    // The reply goes first, because the exit may leave no chance to deliver it.
    reply(true, nullptr);
    windows::exit(ctx.windows, "interface");
    return;
  }
}

// Denies by default: a facility in neither list is refused to every window. The popover may use
// "fx:opener.open_url" but not "fx:path.home", which is kept for the main window.
bool facility_allowed(std::string_view window, std::string_view facility) {
  const auto& n = names::get();
  static constexpr std::array both = {std::string_view("fx:opener.open_url"), std::string_view("fx:clipboard.write_text")};
  static constexpr std::array main_only = {
      std::string_view("fx:dialog.pick_folder"),   std::string_view("fx:opener.reveal"),
      std::string_view("fx:path.home"),            std::string_view("fx:window.start_drag"),
      std::string_view("fx:window.toggle_maximize"), std::string_view("fx:process.relaunch"),
      std::string_view("fx:updater.check"),        std::string_view("fx:updater.install"),
      std::string_view("fx:updater.endpoint"),     std::string_view("fx:path.qor_home"),
  };
  for (auto f : both)
    if (f == facility) return window == n.windows.main || window == n.windows.popover;
  for (auto f : main_only)
    if (f == facility) return window == n.windows.main;
  return false;
}

}  // namespace qor::handler
