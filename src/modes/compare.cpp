// maskery compare [--csv [--header]] [--skip-bad] FILE FILE...: for every pair of lists, in
// the order given, the addresses of each, those in both, those in one alone, and those in
// either. --csv writes name1,name2,entries1,entries2,ips1,ips2,combined_ips,common_ips, both
// families together, where the entries of a list are its items as read (a range is one, an
// address given twice two), as the scripts that read such lines expect.
#include <string>

#include "core/failure.hpp"
#include "core/json.hpp"
#include "core/messages.hpp"
#include "core/untrusted.hpp"
#include "lists/list_compare.hpp"
#include "modes/execute.hpp"
#include "modes/list_report.hpp"

namespace maskery {

namespace {

// One list, as compare needs it: its unions, their ranges, their addresses.
struct Summary {
  // The merged sets of the list and their address counts. The counts are taken in compare_mode
  // before the sets are moved in, so each list's addresses are counted once, not once per pair.
  SortedRanges<Range4> v4;
  SortedRanges<Range6> v6;
  AddressCount addresses4, addresses6;
  std::uint64_t items4 = 0, items6 = 0;
};

// The figures of one family for one pair. The derived counts follow inclusion and exclusion: with
// 10 addresses in the first list, 6 in the second and 4 in both, only1 is 6, only2 is 2 and
// combined is 10 + 6 - 4 = 12.
struct PairFamily {
  std::uint64_t items1 = 0, items2 = 0, ranges1 = 0, ranges2 = 0;
  AddressCount addresses1, addresses2, common;
  AddressCount only1() const { return addresses1.minus(common); }
  AddressCount only2() const { return addresses2.minus(common); }
  AddressCount combined() const {
    AddressCount c = addresses1;
    c.add(addresses2);
    return c.minus(common);
  }
};

template <class R>
PairFamily pair_family(const SortedRanges<R>& a, std::uint64_t items_a, const AddressCount& na,
                       const SortedRanges<R>& b, std::uint64_t items_b, const AddressCount& nb) {
  // The fields are filled in declaration order. ranges1 and ranges2 are the number of ranges left
  // in each merged set, and common comes from walking both sorted views.
  return {items_a, items_b, a.size(), b.size(), na, nb, count_common(a.view(), b.view())};
}

// Every count goes out as a quoted string of decimal digits, not as a JSON number.
void json_family(JsonWriter& j, std::string_view key, const PairFamily& p) {
  j.key(key).object();
  const std::pair<std::string_view, std::string> values[] = {
      {"items1", decimal(p.items1)},         {"items2", decimal(p.items2)},
      {"ranges1", decimal(p.ranges1)},       {"ranges2", decimal(p.ranges2)},
      {"addresses1", decimal(p.addresses1)}, {"addresses2", decimal(p.addresses2)},
      {"common", decimal(p.common)},         {"only1", decimal(p.only1())},
      {"only2", decimal(p.only2())},         {"combined", decimal(p.combined())}};
  for (const auto& [k, v] : values) j.key(k).plain_string(v);
  j.end_object();
}

}  // namespace

int compare_mode(const CompareRequest& request, const RunContext& ctx) {
  // This combination is refused before any file is read.
  if (request.csv && ctx.format == Format::json) fail(std::string(msg::csv_json));
  SkippedLines skipped(ctx.diag);
  // With a null pointer, read_union gets no place to pass bad lines to.
  SkippedLines* const skip = request.skip_bad ? &skipped : nullptr;
  std::vector<Summary> lists;
  lists.reserve(request.files.size());
  for (const auto name : request.files) {
    ListUnion u = read_union(name, skip);
    Summary s;
    // The counting must come before the two moves below, which leave u's sets behind.
    s.addresses4 = count_addresses(u.v4.view());
    s.addresses6 = count_addresses(u.v6.view());
    s.v4 = std::move(u.v4);
    s.v6 = std::move(u.v6);
    s.items4 = u.items4;
    s.items6 = u.items6;
    lists.push_back(std::move(s));
  }
  // Lines skipped in any file are reported once, after all files are read and before any output.
  skipped.finish();

  std::string s;
  // There is one flag for each of the nine headings, set for the six count columns.
  TextTable table({"list1", "list2", "family", "addresses1", "addresses2", "common", "only1",
                   "only2", "combined"},
                  {false, false, false, true, true, true, true, true, true});
  JsonWriter json;
  if (ctx.format == Format::json) json.object().key("pairs").array();
  if (request.csv && request.header) {
    s.append("name1,name2,entries1,entries2,ips1,ips2,combined_ips,common_ips\n");
  }
  // Each unordered pair is taken once, in the order the files were given. Three lists give (0,1),
  // (0,2) and (1,2), and a single list gives no pairs.
  for (std::size_t i = 0; i < lists.size(); ++i) {
    for (std::size_t j = i + 1; j < lists.size(); ++j) {
      const Summary& a = lists[i];
      const Summary& b = lists[j];
      const PairFamily p4 = pair_family(a.v4, a.items4, a.addresses4, b.v4, b.items4, b.addresses4);
      const PairFamily p6 = pair_family(a.v6, a.items6, a.addresses6, b.v6, b.items6, b.addresses6);
      // Summing the two families is exact, because an IPv4 address and an IPv6 address are never
      // the same.
      if (request.csv) {
        // Both families together.
        AddressCount ips1 = p4.addresses1, ips2 = p4.addresses2, combined = p4.combined(),
                     common = p4.common;
        ips1.add(p6.addresses1);
        ips2.add(p6.addresses2);
        combined.add(p6.combined());
        common.add(p6.common);
        s.append(shown(request.files[i], std::string_view::npos))
            .append(",")
            .append(shown(request.files[j], std::string_view::npos))
            .append(",")
            .append(decimal(p4.items1 + p6.items1))
            .append(",")
            .append(decimal(p4.items2 + p6.items2))
            .append(",")
            .append(decimal(ips1))
            .append(",")
            .append(decimal(ips2))
            .append(",")
            .append(decimal(combined))
            .append(",")
            .append(decimal(common))
            .append("\n");
      } else if (ctx.format == Format::json) {
        json.object().key("list1").string(request.files[i]).key("list2").string(request.files[j]);
        json_family(json, "inet", p4);
        json_family(json, "inet6", p6);
        json.end_object();
      } else {
        const std::string n1 = shown(request.files[i], std::string_view::npos);
        const std::string n2 = shown(request.files[j], std::string_view::npos);
        for (const bool six : {false, true}) {
          const PairFamily& p = six ? p6 : p4;
          table.row({n1, n2, six ? "IPv6" : "IPv4", decimal(p.addresses1), decimal(p.addresses2),
                     decimal(p.common), decimal(p.only1()), decimal(p.only2()),
                     decimal(p.combined())});
        }
      }
      // Large outputs leave a pair at a time rather than all at the end.
      if (s.size() > Sink::kBlock) {
        ctx.out.write(s);
        s.clear();
      }
      if (json.text().size() > Sink::kBlock) {
        ctx.out.write(json.text());
        json.clear();
      }
    }
  }
  // The object and its array are closed even when there were no pairs.
  if (ctx.format == Format::json) {
    json.end_array().end_object().end_line();
    ctx.out.write(json.text());
  }
  // In table form s stayed empty through the loop and now takes the whole table. In CSV form it
  // holds whatever was not yet written.
  if (!request.csv && ctx.format != Format::json) s = table.text();
  ctx.out.write(s);
  return 0;
}

}  // namespace maskery
