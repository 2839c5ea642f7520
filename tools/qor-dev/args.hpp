#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "envelope.hpp"

namespace qor::dev::args {

struct Flag {
  std::string name;                  // without the leading dashes
  std::optional<std::string> value;  // present for --name=value
};

struct Args {
  std::vector<std::string> positional;
  std::vector<Flag> flags;  // in the order given: delete-sessions pairs --dir with --id
};

struct Rule {
  std::string_view name;
  bool takes_value = false;
  bool repeats = false;
};

Args parse(int argc, char** argv, int first);
// Refuses unknown flags, flags with or without a value against their rule, repeats, and a
// positional count outside [min_pos, max_pos]; the usage line goes into the hint.
Result<void> check(const Args& a, std::initializer_list<Rule> rules, size_t min_pos, size_t max_pos,
                   std::string_view usage);
std::optional<std::string> value(const Args& a, std::string_view name);
std::vector<std::string> values(const Args& a, std::string_view name);
bool has(const Args& a, std::string_view name);

Failure usage_error(std::string message, std::string_view usage);

}  // namespace qor::dev::args
