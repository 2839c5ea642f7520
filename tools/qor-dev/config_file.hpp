#pragma once
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::dev::conf {

using json = nlohmann::ordered_json;

enum class Format { json, toml, yaml };

struct ParseError {
  int line = 0;    // 1-based; 0 when unknown
  int column = 0;  // 1-based; 0 when unknown
  std::string message;
};

// An agent's configuration file, addressed by dotted keys ("env.BASE_URL"). Edits keep
// the parts of the file they do not touch; values are JSON scalars, lists or objects.
class Document {
 public:
  virtual ~Document() = default;
  virtual std::optional<json> get(std::string_view key) const = 0;
  virtual void set(std::string_view key, const json& value) = 0;
  virtual void erase(std::string_view key) = 0;
  virtual std::string dump() const = 0;
  virtual bool empty() const = 0;
};

using Parsed = std::expected<std::unique_ptr<Document>, ParseError>;

Parsed parse(Format f, std::string_view text);
std::optional<Format> format_named(std::string_view name);
std::vector<std::string> split_key(std::string_view key);
// How a value reads in a report: strings as they are, lists joined with ", ", the rest as JSON.
std::string display(const json& v);

}  // namespace qor::dev::conf
