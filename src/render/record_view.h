// Store records as template data.
//
// The template engine reaches values by field name through tmpl::Record.
// RecordView<R> implements it for every record that store/schema.h describes
// (SysTables, SysColumns, SysDb, Params, ...), straight from the record's
// field table, so a field added to a record is visible to templates under
// its field name without any change here or in the engine.
//
// How field values appear in templates:
//   text                        the text itself (borrowed, not copied)
//   64-bit integer              an integer
//   boolean                     true / false
//   time                        text "YYYY-MM-DD hh:mm:ss", the wall clock
//                               the time was recorded in (offset and
//                               fraction left out, so HTML escaping has
//                               nothing to change), for example
//                               "2024-03-05 09:07:01"; the zero time reads
//                               "0001-01-01 00:00:00"
//   nested record (Params)      a record, fields by name ({{.Params.TreeCode}})
//   list of records (Columns)   a list of records when loaded; nil when not
//                               loaded, so {{if .Columns}} and {{range}} both
//                               treat "not loaded" like "no columns"
//
// A view borrows the record it is made for: the record must stay alive and
// unchanged while any template executes on the view. Views are immutable once
// built (nested views are built up front), so one view may be executed from
// several threads at once.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/schema.h"
#include "tmpl/tmpl.h"

namespace vintrel::render {

// The text a time field shows in templates (see the table above).
std::string TimeText(const store::Time& t);

template <store::Described R>
class RecordView;

namespace detail {

// The unqualified name of R, e.g. "SysTables", for error messages.
template <class R>
constexpr std::string_view ShortTypeName() {
  std::string_view p = __PRETTY_FUNCTION__;
  auto start = p.find("R = ");
  if (start == std::string_view::npos) return "record";
  start += 4;
  auto end = p.find_first_of(";]", start);
  std::string_view full = p.substr(start, end - start);
  auto colon = full.rfind("::");
  return colon == std::string_view::npos ? full : full.substr(colon + 2);
}

template <class M>
struct IsRecordList : std::false_type {};
template <class E>
struct IsRecordList<std::optional<std::vector<E>>> : std::true_type {
  using Element = E;
};

// A list of views over a borrowed vector of records.
template <store::Described R>
class RecordListView : public tmpl::List {
 public:
  explicit RecordListView(const std::vector<R>& records) {
    views_.reserve(records.size());
    for (const R& r : records) views_.emplace_back(r);
  }
  std::size_t Size() const override { return views_.size(); }
  tmpl::Value At(std::size_t index) const override { return tmpl::Value::RecordRef(views_[index]); }

 private:
  std::vector<RecordView<R>> views_;
};

}  // namespace detail

// A template record over one store record; see the top of this file.
template <store::Described R>
class RecordView : public tmpl::Record {
 public:
  explicit RecordView(const R& record) : record_(&record) { BuildNested(); }

  std::optional<tmpl::Value> Field(std::string_view name) const override {
    const auto& index = Index();
    auto it = std::lower_bound(index.begin(), index.end(), name,
                               [](const IndexEntry& e, std::string_view n) { return e.name < n; });
    if (it == index.end() || it->name != name) return std::nullopt;
    return it->get(*this);
  }

  std::vector<std::string_view> FieldNames() const override {
    std::vector<std::string_view> names;
    names.reserve(kFieldCount);
    store::ForEachFieldDesc<R>([&](const auto& fd) { names.push_back(fd.name); });
    return names;
  }

  std::string_view TypeName() const override { return detail::ShortTypeName<R>(); }

  const R& record() const { return *record_; }

 private:
  static constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(store::Schema<R>::fields)>;

  struct IndexEntry {
    std::string_view name;
    tmpl::Value (*get)(const RecordView&);
  };

  // Field name -> accessor, sorted by name; built once per record type.
  static const std::array<IndexEntry, kFieldCount>& Index() {
    static const std::array<IndexEntry, kFieldCount> index = [] {
      std::array<IndexEntry, kFieldCount> a{};
      FillIndex(a, std::make_index_sequence<kFieldCount>{});
      std::sort(a.begin(), a.end(),
                [](const IndexEntry& x, const IndexEntry& y) { return x.name < y.name; });
      return a;
    }();
    return index;
  }

  template <std::size_t... I>
  static void FillIndex(std::array<IndexEntry, kFieldCount>& a, std::index_sequence<I...>) {
    ((a[I] = IndexEntry{std::get<I>(store::Schema<R>::fields).name, &Get<I>}), ...);
  }

  template <std::size_t I>
  static tmpl::Value Get(const RecordView& v) {
    const auto& fd = std::get<I>(store::Schema<R>::fields);
    using M = typename std::decay_t<decltype(fd)>::Type;
    const M& value = v.record_->*fd.member;
    if constexpr (std::is_same_v<M, std::string>) {
      return tmpl::Value::TextRef(value);
    } else if constexpr (std::is_same_v<M, int64_t>) {
      return tmpl::Value::Int(value);
    } else if constexpr (std::is_same_v<M, bool>) {
      return tmpl::Value::Bool(value);
    } else if constexpr (std::is_same_v<M, store::Time>) {
      return tmpl::Value::Text(TimeText(value));
    } else {
      // Nested records and lists: the views built by BuildNested.
      return v.nested_[I];
    }
  }

  // Views of nested records and record lists are built once, here, so that
  // Field stays read-only and cheap.
  void BuildNested() {
    BuildNestedAt(std::make_index_sequence<kFieldCount>{});
  }
  template <std::size_t... I>
  void BuildNestedAt(std::index_sequence<I...>) {
    (BuildOne<I>(), ...);
  }
  template <std::size_t I>
  void BuildOne() {
    const auto& fd = std::get<I>(store::Schema<R>::fields);
    using M = typename std::decay_t<decltype(fd)>::Type;
    const M& value = record_->*fd.member;
    if constexpr (detail::IsRecordList<M>::value) {
      using E = typename detail::IsRecordList<M>::Element;
      if (value) nested_[I] = tmpl::Value::ListOf(std::make_shared<const detail::RecordListView<E>>(*value));
    } else if constexpr (store::Described<M>) {
      nested_[I] = tmpl::Value::RecordOf(std::make_shared<const RecordView<M>>(value));
    }
  }

  const R* record_;
  // Values of nested-record and list fields by field position; nil elsewhere.
  std::array<tmpl::Value, kFieldCount> nested_{};
};

// A record view with further named values beside the record's own fields:
// what a caller works out for a record and shows with it, such as the
// anchor of a table's section in a document or the keys listed with the
// table. An extra value hides a field of the same name. The record is
// borrowed as by RecordView; the extra values are held by the view.
template <store::Described R>
class RecordViewWith : public tmpl::Record {
 public:
  using Extras = std::vector<std::pair<std::string, tmpl::Value>>;

  RecordViewWith(const R& record, Extras extras) : base_(record), extras_(std::move(extras)) {}

  std::optional<tmpl::Value> Field(std::string_view name) const override {
    for (const auto& [extra, value] : extras_)
      if (extra == name) return value;
    return base_.Field(name);
  }

  std::vector<std::string_view> FieldNames() const override {
    std::vector<std::string_view> names;
    for (std::string_view name : base_.FieldNames())
      if (!IsExtra(name)) names.push_back(name);
    for (const auto& extra : extras_) names.push_back(extra.first);
    return names;
  }

  std::string_view TypeName() const override { return base_.TypeName(); }

 private:
  bool IsExtra(std::string_view name) const {
    return std::any_of(extras_.begin(), extras_.end(), [&](const auto& e) { return e.first == name; });
  }

  RecordView<R> base_;
  Extras extras_;
};

// `record` with `extras` as a template value (a shared RecordViewWith).
template <store::Described R>
tmpl::Value RecordValueWith(const R& record, typename RecordViewWith<R>::Extras extras) {
  return tmpl::Value::RecordOf(std::make_shared<const RecordViewWith<R>>(record, std::move(extras)));
}

// `record` as a template value (a shared view that borrows the record).
template <store::Described R>
tmpl::Value RecordValue(const R& record) {
  return tmpl::Value::RecordOf(std::make_shared<const RecordView<R>>(record));
}

// `records` as a template list of record views (borrowed, as above).
template <store::Described R>
tmpl::Value RecordListValue(const std::vector<R>& records) {
  return tmpl::Value::ListOf(std::make_shared<const detail::RecordListView<R>>(records));
}

}  // namespace vintrel::render
