// maskery count [--skip-bad] [FILE]...: for each list and for all of them together, each
// family's items, prefixes after merging and addresses, exact; "all together" is the union, so
// an address in two lists counts once.
#include <string>

#include "core/json.hpp"
#include "core/untrusted.hpp"
#include "lists/list_compare.hpp"
#include "lists/set_operations.hpp"
#include "modes/execute.hpp"
#include "modes/list_report.hpp"

namespace maskery {

namespace {

// items is the number of items as read. prefixes is the number of prefixes the merged set splits
// into.
struct FamilyCount {
  std::uint64_t items = 0, prefixes = 0;
  AddressCount addresses;
};

struct ListCount {
  std::uint64_t lines = 0;
  FamilyCount v4, v6;
};

template <class R>
FamilyCount family_count(const SortedRanges<R>& set, std::uint64_t items) {
  return {items, count_prefixes(set.view()), count_addresses(set.view())};
}

// This must run before count_mode moves u's sets into the union.
ListCount list_count(const ListUnion& u) {
  return {u.lines, family_count(u.v4, u.items4), family_count(u.v6, u.items6)};
}

void json_family(JsonWriter& j, std::string_view key, const FamilyCount& c) {
  j.key(key).object();
  j.key("items").plain_string(decimal(c.items));
  j.key("prefixes").plain_string(decimal(c.prefixes));
  j.key("addresses").plain_string(decimal(c.addresses));
  j.end_object();
}

void json_counts(JsonWriter& j, const ListCount& c) {
  j.key("lines").plain_string(decimal(c.lines));
  json_family(j, "inet", c.v4);
  json_family(j, "inet6", c.v6);
}

void text_rows(TextTable& t, const std::string& name, const ListCount& c) {
  for (const bool six : {false, true}) {
    const FamilyCount& f = six ? c.v6 : c.v4;
    t.row({name, decimal(c.lines), six ? "IPv6" : "IPv4", decimal(f.items), decimal(f.prefixes),
           decimal(f.addresses)});
  }
}

}  // namespace

int count_mode(const CountRequest& request, const RunContext& ctx) {
  SkippedLines skipped(ctx.diag);
  SkippedLines* const skip = request.skip_bad ? &skipped : nullptr;
  std::vector<ListCount> counts;
  SortedRanges<Range4> all4;
  SortedRanges<Range6> all6;
  ListCount total;
  // Items and lines are summed over the lists, but the address sets are united. The first list's
  // sets are moved in as they are, and each later list is united with them.
  for (std::size_t i = 0; i < request.files.size(); ++i) {
    ListUnion u = read_union(request.files[i], skip);
    counts.push_back(list_count(u));
    total.lines += u.lines;
    total.v4.items += u.items4;
    total.v6.items += u.items6;
    if (i == 0) {
      all4 = std::move(u.v4);
      all6 = std::move(u.v6);
    } else {
      all4 = unite(all4.view(), u.v4.view());
      all6 = unite(all6.view(), u.v6.view());
    }
  }
  skipped.finish();
  total.v4 = family_count(all4, total.v4.items);
  total.v6 = family_count(all6, total.v6.items);

  // JSON output returns here, so no table is built.
  if (ctx.format == Format::json) {
    JsonWriter j;
    j.object().key("lists").array();
    for (std::size_t i = 0; i < counts.size(); ++i) {
      j.object().key("list").string(request.files[i]);
      json_counts(j, counts[i]);
      j.end_object();
    }
    j.end_array().key("total").object();
    json_counts(j, total);
    j.end_object().end_object().end_line();
    ctx.out.write(j.text());
    return 0;
  }
  TextTable t({"list", "lines", "family", "items", "prefixes", "addresses"},
              {false, true, false, true, true, true});
  for (std::size_t i = 0; i < counts.size(); ++i) {
    text_rows(t, shown(request.files[i], std::string_view::npos), counts[i]);
  }
  // The total row comes last, after each list's two rows.
  text_rows(t, "total", total);
  ctx.out.write(t.text());
  return 0;
}

}  // namespace maskery
