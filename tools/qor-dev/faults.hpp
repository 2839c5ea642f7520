#pragma once
#include <optional>
#include <string>
#include <vector>

#include "envelope.hpp"
#include "paths.hpp"

namespace qor::dev::faults {

// A misbehaviour asked for by QOR_DEV_FAULT or world/faults.json (see README).
struct Fault {
  std::string target;  // "overview", "route-add", "login", "version", "*"
  std::string kind;    // error, error-nohint, garbage, protocol10, exit, signal, sleep, stall,
                       // lines, flood, stderr-long, stderr-invalid, stdout-invalid, grandchild, malformed
  std::string arg;
  json options = json::object();  // message, hint, exit, times (file only)
};

Result<std::vector<Fault>> parse(std::string_view spec);
// The faults for this run's target; file entries with "times" are counted down. A switch
// that cannot be read is an error of its own, never silently ignored.
Result<std::vector<Fault>> active(const Paths* p, const std::string& target);
// Runs the faults that act before the answer (and may end the run); returns the fault
// that replaces the answer, if any.
std::optional<Fault> before(const std::vector<Fault>& faults, bool streaming);
// Prints the replaced answer and returns the exit status.
int answer(const Fault& f);

}  // namespace qor::dev::faults
