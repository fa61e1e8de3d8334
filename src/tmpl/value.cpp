// Construction of template values and the sorted map.
#include <algorithm>

#include "tmpl/tmpl.h"

namespace vintrel::tmpl {

// Each factory starts from a default-constructed Value and sets only the kind and the one member
// that kind reads; every other member keeps its default.
Value Value::Bool(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.bool_ = b;
  return v;
}

Value Value::Int(std::int64_t i) {
  Value v;
  v.kind_ = Kind::Int;
  v.int_ = i;
  return v;
}

Value Value::Float(double d) {
  Value v;
  v.kind_ = Kind::Float;
  v.float_ = d;
  return v;
}

// The string is moved into a shared block before the view is taken, so text_ points into the heap
// copy and not into the argument. owner_ then holds that block, which keeps the viewed bytes alive
// for as long as owner_ holds it.
Value Value::Text(std::string s) {
  auto owned = std::make_shared<const std::string>(std::move(s));
  Value v;
  v.kind_ = Kind::Text;
  v.text_ = {owned->data(), owned->size()};
  v.owner_ = std::move(owned);
  return v;
}

// No owner is set, so the view points into the caller's buffer, which must outlive this Value and
// every copy of it.
Value Value::TextRef(std::string_view s) {
  Value v;
  v.kind_ = Kind::Text;
  v.text_ = {s.data(), s.size()};
  return v;
}

// The vector is moved into a shared ValueList and handed to ListOf, which keeps both the raw
// pointer and its owner.
Value Value::MakeList(std::vector<Value> items) {
  return ListOf(std::make_shared<const ValueList>(std::move(items)));
}

// Borrowed: the caller's list must outlive the Value.
Value Value::ListRef(const tmpl::List& list) {
  Value v;
  v.kind_ = Kind::List;
  v.list_ = &list;
  return v;
}

Value Value::ListOf(std::shared_ptr<const tmpl::List> list) {
  Value v;
  v.kind_ = Kind::List;
  // The raw pointer is taken before the move, because `list` is empty after it and get() would
  // then yield null.
  v.list_ = list.get();
  v.owner_ = std::move(list);
  return v;
}

Value Value::MakeMap(std::vector<std::pair<std::string, Value>> entries) {
  // The Map constructor sorts the entries and drops duplicate keys before the pointer is taken.
  auto map = std::make_shared<const tmpl::Map>(std::move(entries));
  Value v;
  v.kind_ = Kind::Map;
  v.map_ = map.get();
  v.owner_ = std::move(map);
  return v;
}

Value Value::RecordRef(const tmpl::Record& record) {
  Value v;
  v.kind_ = Kind::Record;
  v.record_ = &record;
  return v;
}

Value Value::RecordOf(std::shared_ptr<const tmpl::Record> record) {
  Value v;
  v.kind_ = Kind::Record;
  v.record_ = record.get();
  v.owner_ = std::move(record);
  return v;
}

// Stable sorting leaves entries with equal keys next to each other in input order. The loop then
// overwrites the kept entry with each later one, so the last duplicate wins. Example: ("b",1),
// ("a",2), ("b",3) sorts to a:2, b:1, b:3 and ends as a:2, b:3.
Map::Map(std::vector<Entry> entries) : entries_(std::move(entries)) {
  // Stable, so that among equal keys the later entry can be kept.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
  std::vector<Entry> unique;
  unique.reserve(entries_.size());
  for (auto& e : entries_) {
    if (!unique.empty() && unique.back().first == e.first) unique.back() = std::move(e);
    else unique.push_back(std::move(e));
  }
  // From here on, entries_ is sorted with unique keys, which Find's binary search relies on.
  entries_ = std::move(unique);
}

const Value* Map::Find(std::string_view key) const {
  // lower_bound finds the first entry whose key is not less than `key`. The key comparison then
  // tells a hit from a neighbour, so an empty map or a missing key gives nullptr.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, std::string_view k) { return std::string_view(e.first) < k; });
  if (it == entries_.end() || it->first != key) return nullptr;
  return &it->second;
}

}  // namespace vintrel::tmpl
