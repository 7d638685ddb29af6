/*
 * Reads one row of a pipe-separated delegated file into an Item: a range of IPv4 or IPv6
 * addresses, or the default Item for rows that hold none. Blank and '#' lines, the version line,
 * summary lines, asn rows and rows dropped by the form's country or status filter all give the
 * default Item. A malformed row throws through bad_row, naming the reason and showing the trimmed
 * row. delegated_status turns the status field into a bit that is tested against form.statuses.
 */
#include "lists/delegated.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/address_text.hpp"
#include "core/failure.hpp"
#include "core/messages.hpp"
#include "core/untrusted.hpp"

namespace maskery {

namespace {

// The message is ": <reason>: <row>", with the row passed through shown.
[[noreturn]] void bad_row(std::string_view reason, const char* b, const char* e) {
  std::string s(": ");
  s.append(reason).append(": ").append(shown(std::string_view(b, static_cast<std::size_t>(e - b))));
  fail(std::move(s));
}

constexpr char upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Decimal digits filling [p, e), at most max; false for anything else.
bool decimal(const char* p, const char* e, std::uint64_t max, std::uint64_t& out) noexcept {
  if (p == e) return false;
  std::uint64_t v = 0;
  for (; p != e; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(*p - '0');
    if (v > max) return false;  // before it could wrap: max is far below 2^64 / 10
  }
  out = v;
  return true;
}

bool is(const char* b, const char* e, std::string_view word) noexcept {
  return static_cast<std::size_t>(e - b) == word.size() &&
         std::memcmp(b, word.data(), word.size()) == 0;
}

}  // namespace

// Each known status word gives its own bit; any other word gives 0, which no status filter
// accepts.
std::uint8_t delegated_status(std::string_view w) noexcept {
  if (w == "allocated") return kAllocated;
  if (w == "assigned") return kAssigned;
  if (w == "available") return kAvailable;
  if (w == "reserved") return kReserved;
  return 0;
}

Item delegated_row(const char* b, const char* e, const ListForm& form) {
  while (e != b && is_blank(e[-1])) --e;
  const char* p = b;
  while (p != e && is_blank(*p)) ++p;
  Item item;
  if (p == e || *p == '#') return item;
  // The first seven fields; the rest of the line is the extended files' own.
  const char* f[8];
  int n = 0;
  f[n++] = p;
  // Only the first eight field starts are kept; f[i] points just past the bar before field i.
  for (const char* q = p; n < 8;) {
    const void* bar = std::memchr(q, '|', static_cast<std::size_t>(e - q));
    if (bar == nullptr) break;
    q = static_cast<const char*>(bar) + 1;
    f[n++] = q;
  }
  // The end of field i (before its bar, or the end of the line).
  const auto end = [&](int i) { return i + 1 < n ? f[i + 1] - 1 : e; };
  // The version line: its first field a number ("2", "2.3").
  if (n > 1 && std::all_of(p, end(0), [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
    return item;
  }
  // A summary line has exactly six fields, the last being "summary".
  if (n == 6 && is(f[5], end(5), "summary")) return item;
  if (n < 7) bad_row(msg::not_delegated_row, p, e);
  const char* const type = f[2];
  const bool v4 = is(type, end(2), "ipv4");
  if (!v4 && !is(type, end(2), "ipv6")) {
    if (is(type, end(2), "asn")) return item;
    bad_row(msg::not_delegated_row, p, e);
  }
  Range4 r4{};
  Range6 r6{};
  if (v4) {
    std::uint32_t start;
    std::uint64_t count;
    if (scan_ipv4(f[3], end(3), start, Ipv4Digits::strict) != end(3))
      bad_row(msg::delegated_start, p, e);
    if (!decimal(f[4], end(4), std::uint64_t{1} << 32, count) || count == 0 ||
        start + count > std::uint64_t{1} << 32) {
      bad_row(msg::delegated_count, p, e);
    }
    r4 = {start, static_cast<std::uint32_t>(start + (count - 1))};
  } else {
    u128 start;
    std::uint64_t len;
    if (scan_ipv6(f[3], end(3), start) != end(3)) bad_row(msg::delegated_start, p, e);
    // The length is 0 to 128: len 32 sets host to the low 96 bits, so the range runs from start
    // with those bits cleared to start with them set.
    if (!decimal(f[4], end(4), 128, len)) bad_row(msg::item_prefix_length, p, e);
    // Bits below the length are ignored, as in a list's ADDRESS/LEN.
    const u128 host = low_ones<u128>(128 - static_cast<unsigned>(len));
    r6 = {start & ~host, start | host};
  }
  if (!form.countries.empty()) {
    const char* const cc = f[1];
    // Only a two-letter code can match; it is upper-cased, so "jp" matches a filter of "JP".
    if (end(1) - cc != 2) return item;
    const std::array<char, 2> code{upper(cc[0]), upper(cc[1])};
    bool found = false;
    for (const auto& c : form.countries) found = found || c == code;
    if (!found) return item;
  }
  if (form.statuses != 0 &&
      (delegated_status(std::string_view(f[6], static_cast<std::size_t>(end(6) - f[6]))) &
       form.statuses) == 0) {
    return item;
  }
  if (v4) {
    item.kind = Item::Kind::inet;
    item.r4 = r4;
  } else {
    item.kind = Item::Kind::inet6;
    item.r6 = r6;
  }
  return item;
}

}  // namespace maskery
