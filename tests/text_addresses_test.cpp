// The scanner of addresses in free text against a plain reading of its token rules: tokens
// cut one byte at a time, IPv6 text read by inet_pton, IPv4 numbers by integer arithmetic,
// none of the scanner's fast ways (a line's first address, the look at the rest of a line
// sixteen bytes at a time, the search for separators) taken.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lists/text_addresses.hpp"

namespace maskery::testing {
namespace {

struct Found {
  std::ptrdiff_t begin, end;
  bool v6;
  u128 value;
  bool operator==(const Found&) const = default;
};

bool run_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}
bool word_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}

// What may follow an address: the end, no word character, or a full stop that ends a
// sentence.
bool may_follow(const std::string& s, std::size_t i) {
  if (i == s.size()) return true;
  if (word_char(s[i])) return false;
  return s[i] != '.' || i + 1 == s.size() || !word_char(s[i + 1]);
}

// Four decimal numbers of one to three digits, 0-255, with dots, from i on: where they stop.
bool quad_at(const std::string& s, std::size_t i, std::size_t& stop, std::uint32_t& v) {
  v = 0;
  for (int part = 0; part < 4; ++part) {
    unsigned n = 0, digits = 0;
    for (; i < s.size() && digit(s[i]) && digits < 3; ++i, ++digits) {
      n = n * 10 + static_cast<unsigned>(s[i] - '0');
    }
    if (digits == 0 || n > 255) return false;
    v = v << 8 | n;
    if (part < 3) {
      if (i == s.size() || s[i] != '.') return false;
      ++i;
    }
  }
  stop = i;
  return true;
}

std::vector<Found> plain_scan(const std::string& s) {
  std::vector<Found> out;
  for (std::size_t p = 0; p < s.size();) {
    if (!run_char(s[p])) {
      ++p;
      continue;
    }
    std::size_t q = p;
    while (q < s.size() && run_char(s[q])) ++q;
    const std::string token = s.substr(p, q - p);
    const bool lone_colon = token.size() >= 2 && token[0] == ':' && token[1] != ':';
    const bool free = p == 0 || !word_char(s[p - 1]);
    bool found = false;
    if (token.size() >= 2 && free && !lone_colon && token.find(':') != std::string::npos) {
      // The whole token as IPv6 text, a full stop after it left out.
      const std::size_t end = token.back() == '.' ? q - 1 : q;
      unsigned char b[16];
      if (inet_pton(AF_INET6, s.substr(p, end - p).c_str(), b) == 1 && may_follow(s, end)) {
        u128 v = 0;
        for (const unsigned char x : b) v = v << 8 | x;
        out.push_back({static_cast<std::ptrdiff_t>(p), static_cast<std::ptrdiff_t>(end), true, v});
        found = true;
      }
    }
    const std::size_t start = lone_colon ? p + 1 : p;
    if (token.size() >= 2 && !found && (free || lone_colon)) {
      std::size_t stop;
      std::uint32_t v;
      if (quad_at(s, start, stop, v) && (may_follow(s, stop) || s[stop] == ':')) {
        out.push_back(
            {static_cast<std::ptrdiff_t>(start), static_cast<std::ptrdiff_t>(stop), false, v});
      }
    }
    p = q;
  }
  return out;
}

std::vector<Found> scanned(const char* b, const char* e, bool in_line, const char** nl) {
  std::vector<Found> v;
  const auto add = [&](const TextAddress& a) {
    if (a.v6 && a.mapped) {
      EXPECT_EQ(a.v4, static_cast<std::uint32_t>(a.value6));
    }
    v.push_back({a.begin - b, a.end - b, a.v6, a.v6 ? a.value6 : u128{a.v4}});
    return true;
  };
  if (in_line) {
    *nl = for_each_address_in_line(b, e, add);
  } else {
    for_each_address(b, e, add);
  }
  return v;
}

// Random lines of addresses, near misses and log fragments, each first at the line's start
// (where the scanner reads an address at once) and then anywhere; lines longer than the
// scanner's blocks; the line alone and as the first of a window of lines.
TEST(TextAddresses, AgreeWithThePlainTokenReader) {
  std::mt19937_64 rng(1213);
  const auto below = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::vector<std::string> parts = {"10.1.2.3",
                                          "010.001.002.003",
                                          "1.2.3",
                                          "1.2.3.4.5",
                                          "1.22.3.44",
                                          "255.255.255.256",
                                          "2001:db8::1",
                                          "[2001:db8::5]:443",
                                          "[::1]",
                                          "::",
                                          "::ffff:10.0.0.7",
                                          "1:2:3:4:5:6:7:8",
                                          "1:2:3:4:5:6:1.2.3.4",
                                          "1:2:3:4:5:6:7:8:9",
                                          "12:34:56",
                                          "00:1a:2b:3c:4d:5e",
                                          "a:b:c:d:e:f",
                                          "1.1",
                                          "HTTP/1.1",
                                          "fe80::1%eth0",
                                          "10.0.0.1:8080",
                                          "tcp:10.0.0.8",
                                          "deadbeef",
                                          "Dec",
                                          ".",
                                          ":",
                                          "::::",
                                          "1..2.3.4",
                                          "a1.2.3.4",
                                          "1.2.3.4x",
                                          "2001:db8::1g",
                                          "2001:db8::1.",
                                          "2001:db8::1.x",
                                          "[2001:db8::",
                                          "abc::def::1",
                                          "_1.2.3.4"};
  const std::string glue = " -[]\"/_x:.";
  std::size_t seen = 0, v6_first = 0;
  for (int round = 0; round < 100000; ++round) {
    std::string line;
    for (std::size_t n = 1 + below(8); n > 0; --n) {
      if (!line.empty() || below(4) == 0) line += std::string(below(3), glue[below(glue.size())]);
      line += parts[below(parts.size())];
      if (below(6) == 0) line += std::string(below(40), "0a.: "[below(5)]);
    }
    SCOPED_TRACE("\"" + line + "\"");
    const std::vector<Found> want = plain_scan(line);
    const char* const b = line.data();
    ASSERT_EQ(scanned(b, b + line.size(), false, nullptr), want);
    const std::string window = line + "\n1.2.3.4 ::1 " + std::string(below(40), 'z');
    const char* nl = nullptr;
    const char* const w = window.data();
    ASSERT_EQ(scanned(w, w + window.size(), true, &nl), want);
    ASSERT_EQ(nl, w + line.size());
    seen += want.size();
    v6_first += !want.empty() && want[0].v6 && want[0].begin <= 1;
  }
  EXPECT_GT(seen, 50000u);
  EXPECT_GT(v6_first, 5000u);  // the lines that start with IPv6 text are well represented
}

}  // namespace
}  // namespace maskery::testing
