/*
 * Wraps results and failures in a one-line JSON envelope stamped with the protocol number and
 * writes it to standard output.
 */
#include "envelope.hpp"

#include <cstdio>

namespace qor::dev::envelope {

std::string ok_line(const json& data) {
  json env;
  env["protocol"] = protocol;
  env["ok"] = true;
  env["data"] = data;
  // Compact output escapes newlines, keeping one envelope per line; replace swaps invalid UTF-8
  // for U+FFFD instead of throwing.
  return env.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string error_line(const Failure& f) {
  json err;
  err["code"] = f.code;
  err["message"] = f.message;
  if (f.hint) err["hint"] = *f.hint;
  json env;
  env["protocol"] = protocol;
  env["ok"] = false;
  env["error"] = err;
  return env.dump(-1, ' ', false, json::error_handler_t::replace);
}

void emit(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void progress(const json& event) { emit(ok_line(event)); }

}  // namespace qor::dev::envelope
