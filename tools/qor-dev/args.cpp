/*
 * Splits a command line into positionals and --flags, holds the result against a command's rules,
 * and answers lookups on it. parse judges nothing, so a command runs check before it reads flags
 * or indexes positionals. A refusal carries the code QOR_USAGE, with the usage line as its hint.
 */
#include "args.hpp"

#include "lang.hpp"

namespace qor::dev::args {

Args parse(int argc, char** argv, int first) {
  Args a;
  for (int i = first; i < argc; ++i) {
    std::string s = argv[i];
    // A bare -- is only two characters long, so it lands among the positionals, as does -x. In
    // --route=own the = sits at index 7, which gives the name route and the value own; --route=
    // gives an empty value, not a missing one.
    if (s.size() > 2 && s.rfind("--", 0) == 0) {
      auto eq = s.find('=');
      if (eq == std::string::npos)
        a.flags.push_back({s.substr(2), std::nullopt});
      else
        a.flags.push_back({s.substr(2, eq - 2), s.substr(eq + 1)});
    } else {
      a.positional.push_back(std::move(s));
    }
  }
  return a;
}

Failure usage_error(std::string message, std::string_view usage) {
  return Failure{"QOR_USAGE", std::move(message), lang::t("usage: ", "用法：") + std::string(usage)};
}

Result<void> check(const Args& a, std::initializer_list<Rule> rules, size_t min_pos, size_t max_pos,
                   std::string_view usage) {
  std::vector<std::string> seen;
  for (const auto& f : a.flags) {
    const Rule* rule = nullptr;
    for (const auto& r : rules)
      if (r.name == f.name) rule = &r;
    if (!rule) return std::unexpected(usage_error(lang::t("unknown flag --", "未知参数 --") + f.name, usage));
    if (rule->takes_value && !f.value)
      return std::unexpected(usage_error(lang::t("flag --", "参数 --") + f.name + lang::t(" needs a value", " 需要一个值"), usage));
    if (!rule->takes_value && f.value)
      return std::unexpected(usage_error(lang::t("flag --", "参数 --") + f.name + lang::t(" takes no value", " 不接受值"), usage));
    if (!rule->repeats) {
      for (const auto& s : seen)
        if (s == f.name)
          return std::unexpected(usage_error(lang::t("flag --", "参数 --") + f.name + lang::t(" given twice", " 重复出现"), usage));
      seen.push_back(f.name);
    }
  }
  if (a.positional.size() < min_pos)
    return std::unexpected(usage_error(lang::t("missing argument", "缺少参数"), usage));
  // positional[max_pos] is the first surplus one: with a maximum of 1, the arguments a b c name b.
  if (a.positional.size() > max_pos)
    return std::unexpected(usage_error(lang::t("unexpected argument ", "多余的参数 ") + a.positional[max_pos], usage));
  return {};
}

// The first match decides. nullopt means absent or given without a value; once check has passed, a
// flag that takes a value can only be absent.
std::optional<std::string> value(const Args& a, std::string_view name) {
  for (const auto& f : a.flags)
    if (f.name == name) return f.value;
  return std::nullopt;
}

std::vector<std::string> values(const Args& a, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& f : a.flags)
    if (f.name == name && f.value) out.push_back(*f.value);
  return out;
}

bool has(const Args& a, std::string_view name) {
  for (const auto& f : a.flags)
    if (f.name == name) return true;
  return false;
}

}  // namespace qor::dev::args
