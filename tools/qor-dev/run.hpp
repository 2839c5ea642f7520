#pragma once
#include <functional>
#include <optional>
#include <string>

#include "args.hpp"
#include "connection.hpp"
#include "envelope.hpp"
#include "paths.hpp"

namespace qor::dev {

// One run of the tool: where it works, what it was asked, and its standard input.
struct Run {
  Run(const Paths& p, args::Args a, std::string t) : paths(p), args(std::move(a)), target(std::move(t)) {}

  const Paths& paths;
  args::Args args;
  std::string target;  // "overview", "route-add", "login" …: the name faults are keyed by

  // Standard input, read once and whole (secrets arrive only this way).
  const std::string& input();

 private:
  std::optional<std::string> input_;
};

// Runs `fn` on the world under its lock: shared for readers, exclusive for writers, which
// also save the state when `fn` succeeds.
Result<json> with_world(Run& run, bool exclusive, const std::function<Result<json>(connection::Ctx&)>& fn);

}  // namespace qor::dev
