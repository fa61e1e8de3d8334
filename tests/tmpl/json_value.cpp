// JSON to template values, for test data.
#include "json_value.h"

#include <nlohmann/json.hpp>

namespace vintrel::tmpl::testing {
namespace {

// Converts recursively, so each array element and object value is converted the same way.
Value Convert(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return Value();
    case nlohmann::json::value_t::boolean: return Value::Bool(j.get<bool>());
    case nlohmann::json::value_t::number_integer: return Value::Int(j.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return Value::Int(static_cast<std::int64_t>(j.get<std::uint64_t>()));
    case nlohmann::json::value_t::number_float: return Value::Float(j.get<double>());
    case nlohmann::json::value_t::string: return Value::Text(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      std::vector<Value> items;
      for (const auto& e : j) items.push_back(Convert(e));
      return Value::MakeList(std::move(items));
    }
    case nlohmann::json::value_t::object: {
      std::vector<std::pair<std::string, Value>> entries;
      // nlohmann::json's default object type keeps keys sorted, so entries reach MakeMap in key
      // order.
      for (auto it = j.begin(); it != j.end(); ++it) entries.emplace_back(it.key(), Convert(it.value()));
      return Value::MakeMap(std::move(entries));
    }
    // Any other JSON type, such as binary or discarded, becomes nil.
    default: return Value();
  }
}

}  // namespace

Value ValueFromJson(std::string_view json) {
  // Empty or whitespace-only text is nil without parsing; otherwise malformed JSON throws from
  // parse.
  if (json.find_first_not_of(" \t\r\n") == std::string_view::npos) return Value();
  return Convert(nlohmann::json::parse(json));
}

}  // namespace vintrel::tmpl::testing
