// maskery diff [--ranges] [--quiet] [--skip-bad] OLD NEW: the addresses only in OLD as
// "-PREFIX" lines and those only in NEW as "+PREFIX", in address order, IPv4 first. Status 0
// when the two hold the same addresses, 1 when they differ (2, a failure, from the table).
#include <string_view>

#include "core/failure.hpp"
#include "lists/list_compare.hpp"
#include "modes/execute.hpp"
#include "modes/list_report.hpp"

namespace maskery {

namespace {

// "-10.0.0.0/8\n", "+a-b\n", or their JSON objects, one a line.
class DiffWriter {
 public:
  DiffWriter(Format f, bool ranges, Sink& out)
      : json_(f == Format::json), ranges_(ranges), out_(out) {}

  template <class R>
  void part(char side, const R& r) {
    if (ranges_) {
      line(side, r, true);
    } else {
      prefixes_of(r, [&](Num<R> a, unsigned len) {
        line(side, R{a, a | low_ones<Num<R>>(kWidth<R> - len)}, false);
      });
    }
  }

 private:
  template <class R>
  void line(char side, const R& r, bool as_range) {
    char* p = out_.reserve(kMaxRangeText + 48);
    if (!json_) {
      *p++ = side;
      p = write_range_text(p, r, as_range);
      *p++ = '\n';
      out_.commit(p);
      return;
    }
    p = put(p, "{\"side\":\"");
    *p++ = side;
    if (as_range) {
      p = put(p, "\",\"first\":\"");
      p = format_value(p, r.first);
      p = put(p, "\",\"last\":\"");
      p = format_value(p, r.last);
    } else {
      p = put(p, "\",\"prefix\":\"");
      p = write_range_text(p, r, false);
    }
    p = put(p, "\"}\n");
    out_.commit(p);
  }
  static char* put(char* p, std::string_view s) noexcept {
    for (const char c : s) *p++ = c;
    return p;
  }

  bool json_;
  bool ranges_;
  Sink& out_;
};

// Whether a and b differ; with w, their parts written in order.
template <class R>
bool diff_family(const SortedRanges<R>& a, const SortedRanges<R>& b, DiffWriter* w) {
  if (w == nullptr) {
    // The same addresses are the same maximal ranges.
    return a.size() != b.size() ||
           !std::equal(a.begin(), a.end(), b.begin(), [](const R& x, const R& y) {
             return x.first == y.first && x.last == y.last;
           });
  }
  bool differ = false;
  walk_pair(
      a.view(), b.view(),
      [&](const R& r) {
        differ = true;
        w->part('-', r);
      },
      [&](const R& r) {
        differ = true;
        w->part('+', r);
      },
      [](const R&) {});
  return differ;
}

}  // namespace

int diff_mode(const DiffRequest& request, const RunContext& ctx) {
  SkippedLines skipped(ctx.diag);
  SkippedLines* const skip = request.skip_bad ? &skipped : nullptr;
  const ListUnion a = read_union(request.old_list, skip);
  const ListUnion b = read_union(request.new_list, skip);
  skipped.finish();
  DiffWriter writer(ctx.format, request.ranges, ctx.out);
  DiffWriter* const w = request.quiet ? nullptr : &writer;
  const bool v4 = diff_family(a.v4, b.v4, w);
  if (v4 && w == nullptr) return 1;
  const bool v6 = diff_family(a.v6, b.v6, w);
  return v4 || v6 ? 1 : 0;
}

}  // namespace maskery
