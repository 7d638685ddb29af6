// maskery merge [--ranges] [--skip-bad] [--common] [--except FILE]... [FILE]...: address lists
// to the fewest prefixes (or the maximal ranges) of their union (with --common, of their
// intersection), less the exceptions. The list engine does the work; this is the mode's
// writer.
#include "modes/merge.hpp"

#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/address_text.hpp"
#include "core/failure.hpp"
#include "core/json.hpp"
#include "core/untrusted.hpp"
#include "lists/list_input.hpp"
#include "lists/reduce.hpp"
#include "lists/set_operations.hpp"
#include "modes/execute.hpp"
#include "modes/list_options.hpp"

namespace maskery {

namespace {

// Lines of prefixes or of ranges. In JSON, array elements (quoted strings, or objects), each
// after a comma: the pieces are made apart, and the first comma of all is left out when
// they are written.

class Writer {
 public:
  Writer(Format f, bool ranges, bool bare, TextBuffer& out)
      : json_(f == Format::json), ranges_(ranges), bare_(bare), out_(out) {}

  template <class N>
  void prefix(N a, unsigned len) {
    char* p = start();
    p = number(p, a);
    if (bare_ && len == sizeof(N) * 8) return end(p);
    end(write_prefix_length(p, len));
  }
  template <class N>
  void range(N a, N b) {
    char* p = start();
    if (json_) {
      std::memcpy(p, "{\"first\":\"", 10);
      p = number(p + 10, a);
      std::memcpy(p, "\",\"last\":\"", 10);
      p = number(p + 10, b);
      *p++ = '"';
      *p++ = '}';
      out_.commit(p);
      return;
    }
    p = number(p, a);
    if (bare_ && a == b) return end(p);
    *p++ = '-';
    p = number(p, b);
    end(p);
  }

 private:
  char* start() {
    char* p = out_.reserve(128);
    if (json_) {
      *p++ = ',';
      if (!ranges_) *p++ = '"';
    }
    return p;
  }
  void end(char* p) {
    *p++ = json_ ? '"' : '\n';
    out_.commit(p);
  }

  char* number(char* p, std::uint32_t v) noexcept { return format_ipv4(p, v); }
  char* number(char* p, u128 v) noexcept {
    return six_.write(p, static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v));
  }

  bool json_;
  bool ranges_;
  bool bare_;
  TextBuffer& out_;
  Ipv6Text six_;
};

// Writes one family's ranges, less the exceptions ex, as prefixes or as ranges: those of set,
// then the sorted ones. In a format of its own (ListLines), with what that format writes
// around a family's elements.
template <class R>
void write_family(RangeSet<R>& set, const SortedRanges<R>& sorted, std::span<const R> ex, Format f,
                  const ListOutput& output, bool& first, Sink& out) {
  const bool ranges = output.format == ListFormat::ranges;
  const bool plain = plain_format(output.format);
  const ListLines lines =
      plain ? ListLines(ListOutput{}, false) : ListLines(output, std::is_same_v<Num<R>, u128>);
  bool started = false;  // the head is written
  const auto render = [&](std::span<const R> piece, TextBuffer& text) {
    // Where the exceptions that can touch this piece start.
    std::size_t at = first_reaching(ex, piece.front().first);
    if (!plain) {
      ListLines l = lines;
      for (const R& r : piece) {
        subtract(r, ex, at, [&](const R& x) {
          prefixes_of(x, [&](Num<R> a, unsigned len) {
            text.commit(l.prefix(text.reserve(ListLines::kMaxLine), a, len));
          });
        });
      }
      return;
    }
    Writer w(f, ranges, output.bare_hosts, text);
    for (const R& r : piece) {
      if (ranges) {
        subtract(r, ex, at, [&](const R& x) { w.range(x.first, x.last); });
      } else {
        subtract(r, ex, at, [&](const R& x) {
          prefixes_of(x, [&](Num<R> a, unsigned len) { w.prefix(a, len); });
        });
      }
    }
  };
  const auto emit = [&](std::span<const R>, const TextBuffer& text) {
    std::string_view s = text.view();
    if (s.empty()) return;
    if (f == Format::json && first) s.remove_prefix(1);
    first = false;
    if (!started) {
      out.write(lines.head());
      out.write(lines.open());
      s.remove_prefix(lines.skip_first());
      started = true;
    }
    out.write(s);
  };
  set.drain(render, emit);
  TextBuffer text;
  emit_in_slices<R>(sorted.view(), render, emit, text);
  if (started) {
    out.write(lines.close());
    out.write(lines.tail());
  } else if (lines.whole()) {
    out.write(lines.head());
    out.write(lines.tail());
  }
}

// The count of --reduce: decimal digits, at least 1; a count past any list's is as large as
// can be held.
std::size_t reduce_limit(std::string_view word) {
  std::size_t n = 0;
  bool digits = !word.empty();
  for (const char c : word) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    const auto d = static_cast<std::size_t>(c - '0');
    n = n > (SIZE_MAX - d) / 10 ? SIZE_MAX : n * 10 + d;
  }
  if (!digits || n == 0) fail(std::string(msg::invalid_reduce_count).append(shown(word)));
  return n;
}

// 1234567 as "1,234,567".
template <class N>
std::string with_thousands(N v) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<unsigned>(v % 10)));
    v /= 10;
  } while (v != 0);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// One family's union less its exceptions, reduced to at most limit prefixes, put where the
// writer takes sorted ranges; the line that says what it cost goes to standard error.
template <class R>
void reduce_family(RangeSet<R>& set, SortedRanges<R>& sorted, SortedRanges<R>& except,
                   std::size_t limit, std::string_view family, Diagnostics& diag) {
  const SortedRanges<R> all = sorted.empty() ? set.take() : std::move(sorted);
  std::vector<R> kept;
  std::size_t at = 0;
  for (const R& r : all) subtract(r, except.view(), at, [&](const R& x) { kept.push_back(x); });
  if (kept.empty()) return;
  const SortedRanges<R> wanted = SortedRanges<R>::adopt(std::move(kept));
  Reduction<R> reduced = reduce(wanted.view(), limit);
  diag.report("", Failure(Failure::Form::named,
                          std::string("reduced ")
                              .append(family)
                              .append(" from ")
                              .append(with_thousands(reduced.before))
                              .append(" to ")
                              .append(with_thousands(reduced.after))
                              .append(" prefixes, ")
                              .append(with_thousands(reduced.added))
                              .append(reduced.added == 1 ? " address added" : " addresses added")));
  set = RangeSet<R>();
  sorted = std::move(reduced.result);
  except = SortedRanges<R>();
}

}  // namespace

void write_result(MergeResult& r, Format f, Sink& out) {
  // In JSON, the elements are written by Writer into the array opened here.
  const bool ranges = r.output.format == ListFormat::ranges;
  JsonWriter j;
  if (f == Format::json) {
    j.object().key(ranges ? "ranges" : "prefixes").array();
    out.write(j.text());
    j.clear();
  }
  bool first = true;
  write_family(r.v4, r.common4, r.except4.view(), f, r.output, first, out);
  write_family(r.v6, r.common6, r.except6.view(), f, r.output, first, out);
  if (f == Format::json) {
    j.end_array().end_object().end_line();
    out.write(j.text());
  }
}

int merge_mode(const MergeRequest& request, const RunContext& ctx) {
  MergeResult r;
  r.output = read_list_output(request.format, request.name, request.table, request.bare_hosts,
                              request.ranges, ctx.format == Format::json);
  r.ranges = r.output.format == ListFormat::ranges;
  SkippedLines skipped(ctx.diag);
  SkippedLines* const skip = request.skip_bad ? &skipped : nullptr;
  const ListForm form = list_form(request.list);
  {
    ListSets ex;
    for (const auto name : request.excepts) read_list(name, ex, skip, form);
    r.except4 = ex.v4.take();
    r.except6 = ex.v6.take();
  }
  ListSets in;
  if (request.common && request.files.size() > 1) {
    // The addresses of every file: each file's union, intersected in turn, and written as
    // it is, sorted already.
    for (std::size_t i = 0; i < request.files.size(); ++i) {
      ListSets one;
      read_list(request.files[i], one, skip, form);
      SortedRanges<Range4> f4 = one.v4.take();
      SortedRanges<Range6> f6 = one.v6.take();
      r.common4 = i == 0 ? std::move(f4) : intersect(r.common4.view(), f4.view());
      r.common6 = i == 0 ? std::move(f6) : intersect(r.common6.view(), f6.view());
    }
  } else {
    for (const auto name : request.files) read_list(name, in, skip, form);
  }
  skipped.finish();
  r.v4 = std::move(in.v4);
  r.v6 = std::move(in.v6);
  if (!request.reduce.empty()) {
    const std::size_t limit = reduce_limit(request.reduce);
    reduce_family(r.v4, r.common4, r.except4, limit, "IPv4", ctx.diag);
    reduce_family(r.v6, r.common6, r.except6, limit, "IPv6", ctx.diag);
  }
  write_result(r, ctx.format, ctx.out);
  return 0;
}

}  // namespace maskery
