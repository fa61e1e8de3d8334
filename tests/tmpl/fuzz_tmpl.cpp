// libFuzzer target for the template engine: parses arbitrary text (in HTML
// and text mode), escapes it and executes it over data that mixes every
// value kind, with output and step limits so that only crashes, hangs and
// undefined behaviour count as findings. Input layout: one mode byte, the
// template, then optionally a zero byte and text used as string data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tmpl/tmpl.h"

namespace {

using vintrel::tmpl::Limits;
using vintrel::tmpl::Mode;
using vintrel::tmpl::Record;
using vintrel::tmpl::Template;
using vintrel::tmpl::TemplateError;
using vintrel::tmpl::Value;

struct Row : Record {
  std::string_view text;
  std::optional<Value> Field(std::string_view f) const override {
    if (f == "Name") return Value::TextRef(text);
    if (f == "Self") return Value::RecordRef(*this);
    if (f == "Id") return Value::Int(42);
    return std::nullopt;
  }
  std::vector<std::string_view> FieldNames() const override { return {"Name", "Id", "Self"}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Mode mode = (data[0] & 1) ? Mode::Text : Mode::Html;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t nul = rest.find('\0');
  std::string_view text = rest.substr(0, nul);
  std::string_view str = nul == std::string_view::npos ? std::string_view("<a href='x'>&\"+ /\\`") : rest.substr(nul + 1);

  Row row;
  row.text = str;
  Value s = Value::TextRef(str);
  Value list = Value::MakeList({s, Value::Int(-7), Value(), Value::Float(2.5), Value::RecordRef(row)});
  Value map = Value::MakeMap({{"k", s}, {"L", list}});
  Value root = Value::MakeMap({{"S", s},
                               {"N", Value::Int(3)},
                               {"F", Value::Float(-0.5)},
                               {"B", Value::Bool(true)},
                               {"L", list},
                               {"M", map},
                               {"R", Value::RecordRef(row)},
                               {"E", Value::MakeList({})}});
  try {
    Template t = Template::Parse("fuzz", text, mode);
    Limits limits;
    limits.max_output = 1 << 20;
    limits.max_steps = 200000;
    std::string out;
    t.Execute(out, root, limits);
  } catch (const TemplateError&) {
    // Rejected templates and failed executions are expected outcomes.
  }
  return 0;
}
