// The strict IPv4 reader: each of its ways against the plain one, the whole of it against
// inet_pton (strict) and a plain reading of the numbers (padded), and beside the classic
// reader of the command line, which must read every strict quad alike.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/address_text.hpp"

namespace maskery::testing {
namespace {

using ipv4_reader::kQuadReach;

// Four numbers of one to three decimal digits, each 0-255, with dots, and nothing else.
bool plain_padded(const std::string& s, std::uint32_t& v) {
  v = 0;
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    unsigned n = 0, digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
      n = n * 10 + static_cast<unsigned>(s[i] - '0');
    }
    if (digits == 0 || digits > 3 || n > 255) return false;
    v = v << 8 | n;
    if (part < 3 && (i == s.size() || s[i++] != '.')) return false;
  }
  return i == s.size();
}

struct Case {
  const char* text;
  Ipv4Digits digits;
  int stop;  // where the quad stops, or -1 when the text holds none
  std::uint32_t value;
};

constexpr auto S = Ipv4Digits::strict;
constexpr auto P = Ipv4Digits::padded;

const Case kCases[] = {
    {"1.2.3.4", S, 7, 0x01020304},
    {"0.0.0.0", S, 7, 0},
    {"255.255.255.255", S, 15, 0xffffffff},
    {"10.0.0.1:8080", S, 8, 0x0a000001},
    {"1.2.3.4.5", S, 7, 0x01020304},
    {"1.2.3.4x", S, 7, 0x01020304},
    {"1.2.3.1234", S, 9, 0x0102037b},
    {"12.34.56.78 rest", S, 11, 0x0c22384e},
    {"192.168.001.010", S, -1, 0},
    {"192.168.001.010", P, 15, 0xc0a8010a},
    {"1.2.3.04", S, -1, 0},
    {"1.2.3.04", P, 8, 0x01020304},
    {"000.000.000.000", P, 15, 0},
    {"01.2.3.4", S, -1, 0},
    {"0001.2.3.4", P, -1, 0},
    {"256.1.1.1", S, -1, 0},
    {"1.2.3.256", P, -1, 0},
    {"999.1.1.1", P, -1, 0},
    {"1.2.3", S, -1, 0},
    {"1.2.3.", P, -1, 0},
    {"1..2.3", S, -1, 0},
    {".1.2.3.4", S, -1, 0},
    {"a.1.2.3", P, -1, 0},
    {"", S, -1, 0},
};

class Ipv4ReaderCase : public ::testing::TestWithParam<Case> {};

// Every way of reading, on the text alone (bounded at its end) and on the text with more
// bytes after it than the unbounded ways read, which they may look at.
TEST_P(Ipv4ReaderCase, EveryWayReadsAlike) {
  const Case& c = GetParam();
  const std::string text = c.text;
  for (const char filler : {'\n', ' ', 'x', ':'}) {
    SCOPED_TRACE(std::string("after it: ") + filler);
    std::string room = text;
    room.append(kQuadReach, filler);
    const char* const b = room.data();
    const auto check = [&](const char* way, auto read) {
      SCOPED_TRACE(way);
      std::uint32_t v = 0;
      const char* const stop = read(v);
      if (c.stop < 0) {
        EXPECT_EQ(stop, nullptr);
      } else {
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(stop - b, c.stop);
        EXPECT_EQ(v, c.value);
      }
    };
    const char* const text_end = b + text.size();
    const char* const room_end = b + room.size();
    check("plain, to its end",
          [&](std::uint32_t& v) { return ipv4_reader::plain(b, text_end, v, c.digits); });
    check("plain, with room",
          [&](std::uint32_t& v) { return ipv4_reader::plain(b, room_end, v, c.digits); });
    check("scan_ipv4, to its end",
          [&](std::uint32_t& v) { return scan_ipv4(b, text_end, v, c.digits); });
    check("scan_ipv4, with room",
          [&](std::uint32_t& v) { return scan_ipv4(b, room_end, v, c.digits); });
    check("unbounded", [&](std::uint32_t& v) {
      return c.digits == S ? ipv4_reader::strict_unbounded(b, v)
                           : ipv4_reader::padded_unbounded(b, v);
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Ipv4ReaderCase, ::testing::ValuesIn(kCases));

// A random quad-like text: numbers of zero to four digits, now and then padded or out of
// range, dots, and any of the characters that matter put in or taken out.
std::string random_quad(std::mt19937_64& rng) {
  static constexpr char alphabet[] = "0123456789..:x \n";
  std::string s;
  const unsigned parts = 3 + static_cast<unsigned>(rng() % 3);
  for (unsigned i = 0; i < parts; ++i) {
    if (i != 0) s += '.';
    switch (rng() % 8) {
      case 0:
        s += '0';
        [[fallthrough]];
      case 1:
        s += std::to_string(rng() % 100);
        break;
      case 2:
        s += std::to_string(rng() % 1000);
        break;
      case 3:
        s += std::to_string(rng() % 10000);
        break;
      default:
        s += std::to_string(rng() % 256);
        break;
    }
  }
  if (rng() % 6 == 0) s.insert(rng() % (s.size() + 1), 1, alphabet[rng() % (sizeof alphabet - 1)]);
  if (rng() % 6 == 0 && !s.empty()) s.erase(rng() % s.size(), 1);
  return s;
}

// The reader that chooses its way, against the plain one, at every length of the text that
// may be read, on both sides of the length where it stops testing for the end; and each
// whole text against the platform's strict reader and a plain reading of padded numbers.
TEST(Ipv4Reader, AgreesWithThePlainReaderAndInetPton) {
  std::mt19937_64 rng(20261213);
  static constexpr char after[] = "0123456789.:x \n";
  int strict_whole = 0, padded_whole = 0, classic_checked = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string quad = random_quad(rng);
    std::string text = quad;
    const unsigned more = static_cast<unsigned>(rng() % (2 * kQuadReach));
    for (unsigned k = 0; k < more; ++k) text += after[rng() % (sizeof after - 1)];
    const char* const b = text.data();
    for (const Ipv4Digits digits : {S, P}) {
      for (std::size_t size = quad.size(); size <= text.size(); ++size) {
        std::uint32_t want = 0, got = 0;
        const char* const plain = ipv4_reader::plain(b, b + size, want, digits);
        const char* const chosen = scan_ipv4(b, b + size, got, digits);
        ASSERT_EQ(chosen, plain) << "\"" << text.substr(0, size) << "\"";
        if (plain != nullptr) {
          ASSERT_EQ(got, want) << "\"" << text.substr(0, size) << "\"";
        }
      }
    }
    // The quad alone, read whole or not at all.
    const char* const e = b + quad.size();
    std::uint32_t strict = 0, padded = 0;
    const bool strict_ok = scan_ipv4(b, e, strict) == e;
    const bool padded_ok = scan_ipv4(b, e, padded, P) == e;
    in_addr expected{};
    const bool pton = inet_pton(AF_INET, quad.c_str(), &expected) == 1;
    ASSERT_EQ(strict_ok, pton) << "\"" << quad << "\"";
    if (pton) {
      ASSERT_EQ(strict, ntohl(expected.s_addr)) << "\"" << quad << "\"";
    }
    std::uint32_t numbers = 0;
    ASSERT_EQ(padded_ok, plain_padded(quad, numbers)) << "\"" << quad << "\"";
    if (padded_ok) {
      ASSERT_EQ(padded, numbers) << "\"" << quad << "\"";
    }
    strict_whole += strict_ok;
    padded_whole += padded_ok;
    // The classic reader of the command line takes every strict quad, with the same value.
    if (strict_ok) {
      const auto classic = parse_ipv4(quad.c_str());
      ASSERT_TRUE(classic.has_value()) << "\"" << quad << "\"";
      ASSERT_EQ(*classic, strict) << "\"" << quad << "\"";
      ++classic_checked;
    }
  }
  // Both outcomes well represented, and padding accepted where strictness is not.
  EXPECT_GT(strict_whole, 5000);
  EXPECT_LT(strict_whole, 180000);
  EXPECT_GT(padded_whole, strict_whole);
  EXPECT_EQ(classic_checked, strict_whole);
}

}  // namespace
}  // namespace maskery::testing
