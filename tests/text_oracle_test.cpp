// The address readers and the text form against the platform's inet_aton, inet_pton and
// inet_ntop, over a million seeded random and mutated inputs each.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "core/address_text.hpp"
#include "core/failure.hpp"
#include "lists/list_line.hpp"
#include "modes/merge.hpp"
#include "oracle.hpp"

namespace maskery::testing {
namespace {

constexpr int kCases = 1'000'000;

std::string random_ipv4_text(std::mt19937_64& rng) {
  static constexpr char alphabet[] = "0123456789012345678901234567890123456789....xXaAfFgG \t\n+-/";
  std::string s;
  if (rng() % 4 == 0) {  // any mix of the characters that matter
    const unsigned n = static_cast<unsigned>(rng() % 16);
    for (unsigned i = 0; i < n; ++i) s += alphabet[rng() % (sizeof alphabet - 1)];
    return s;
  }
  const unsigned parts = 1 + static_cast<unsigned>(rng() % 5);
  for (unsigned i = 0; i < parts; ++i) {
    if (i != 0) s += '.';
    std::uint64_t v = rng() % 3 == 0 ? rng() % 300 : rng() >> (rng() % 64);
    char buf[32];
    switch (rng() % 4) {
      case 0:
        std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
        break;
      case 1:
        std::snprintf(buf, sizeof buf, "0%llo", static_cast<unsigned long long>(v));
        break;
      default:
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
        break;
    }
    s += buf;
  }
  if (rng() % 8 == 0) s.insert(rng() % (s.size() + 1), 1, alphabet[rng() % (sizeof alphabet - 1)]);
  if (rng() % 8 == 0 && !s.empty()) s.erase(rng() % s.size(), 1);
  return s;
}

std::string random_ipv6_text(std::mt19937_64& rng) {
  static constexpr char alphabet[] = "0123456789abcdefABCDEF::::....xg 0";
  std::string s = ntop(random_v6(rng));
  if (rng() % 3 == 0) {  // written out longhand, mixed case, with leading zeros
    const auto a = random_v6(rng).network_bytes();
    s.clear();
    for (unsigned i = 0; i < 8; ++i) {
      char buf[8];
      const unsigned g = unsigned{a[2 * i]} << 8 | a[2 * i + 1];
      std::snprintf(buf, sizeof buf, rng() % 2 ? "%04X" : "%x", g);
      if (i != 0) s += ':';
      s += buf;
    }
  }
  const unsigned edits = static_cast<unsigned>(rng() % 4);
  for (unsigned e = 0; e < edits; ++e) {
    const std::size_t at = rng() % (s.size() + 1);
    switch (rng() % 3) {
      case 0:
        s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
        break;
      case 1:
        if (at < s.size()) s.erase(at, 1);
        break;
      default:
        if (at < s.size()) s[at] = alphabet[rng() % (sizeof alphabet - 1)];
        break;
    }
  }
  return s;
}

TEST(TextOracle, Ipv4ReaderAgreesWithInetAton) {
  std::mt19937_64 rng(20261210);
  int accepted = 0;
  for (int i = 0; i < kCases; ++i) {
    const std::string text = random_ipv4_text(rng);
    in_addr expected{};
    const bool ok = inet_aton(text.c_str(), &expected) != 0;
    const auto got = parse_ipv4(text.c_str());
    ASSERT_EQ(got.has_value(), ok) << "\"" << text << "\"";
    if (ok) {
      ++accepted;
      ASSERT_EQ(*got, ntohl(expected.s_addr)) << "\"" << text << "\"";
    }
  }
  // Both outcomes must be well represented for the comparison to mean anything.
  EXPECT_GT(accepted, kCases / 10);
  EXPECT_LT(accepted, kCases * 9 / 10);
}

TEST(TextOracle, Ipv6ReaderAgreesWithInetPton) {
  std::mt19937_64 rng(1210);
  int accepted = 0;
  for (int i = 0; i < kCases; ++i) {
    const std::string text = random_ipv6_text(rng);
    unsigned char expected[16];
    const bool ok = inet_pton(AF_INET6, text.c_str(), expected) == 1;
    const auto got = parse_ipv6(text.c_str());
    ASSERT_EQ(got.has_value(), ok) << "\"" << text << "\"";
    if (ok) {
      ++accepted;
      ASSERT_EQ(std::memcmp(Address::v6(*got).network_bytes().data(), expected, 16), 0)
          << "\"" << text << "\"";
    }
  }
  EXPECT_GT(accepted, kCases / 10);
  EXPECT_LT(accepted, kCases * 9 / 10);
}

// The list reader of merge against inet_pton, a family at a time, on the words that are
// addresses or nothing.
struct ListWords {
  const char* family_name;
  int family;  // AF_INET or AF_INET6
  std::uint64_t seed;
  std::string (*word)(std::mt19937_64&);  // a random word; empty: none this time
  std::string_view apart;                 // a word with one of these is more than an item
  int least_share;                        // at least 1 in least_share words is an address
};

// IPv6: the list reader reads the usual forms in one pass of its own before it asks the
// address reader.
std::string ipv6_list_word(std::mt19937_64& rng) {
  std::string text = random_ipv6_text(rng);
  return text.find(':') == std::string::npos ? std::string() : text;
}

// IPv4 items of lists are the strict form that inet_pton reads: four decimal numbers 0-255,
// no leading zeros. The classic forms that inet_aton also takes are refused.
std::string ipv4_list_word(std::mt19937_64& rng) {
  std::string text = random_ipv4_text(rng);
  if (rng() % 2 == 0) {  // a dotted quad, now and then with a number out of range or padded
    text.clear();
    for (int k = 0; k < 4; ++k) {
      if (k != 0) text += '.';
      if (rng() % 16 == 0) text += '0';
      text += std::to_string(rng() % 16 == 0 ? 256 + rng() % 100 : rng() % 256);
    }
  }
  return text;
}

class ListItems : public ::testing::TestWithParam<ListWords> {};

TEST_P(ListItems, AgreeWithInetPton) {
  const ListWords& f = GetParam();
  const bool six = f.family == AF_INET6;
  std::mt19937_64 rng(f.seed);
  int accepted = 0, words = 0;
  for (int i = 0; i < kCases; ++i) {
    std::string text = f.word(rng);
    if (text.empty() || text.find_first_of(f.apart) != std::string::npos) continue;
    ++words;
    unsigned char expected[16];
    const bool ok = inet_pton(f.family, text.c_str(), expected) == 1;
    Item item;
    bool read = true;
    try {
      item = read_item(text.data(), text.size());
    } catch (const Failure&) {
      read = false;
    }
    ASSERT_EQ(read, ok) << "\"" << text << "\"";
    if (!ok) continue;
    ++accepted;
    ASSERT_EQ(item.kind, six ? Item::Kind::inet6 : Item::Kind::inet) << "\"" << text << "\"";
    u128 want = 0;
    for (unsigned k = 0; k < (six ? 16u : 4u); ++k) want = want << 8 | expected[k];
    const u128 first = six ? item.r6.first : item.r4.first;
    const u128 last = six ? item.r6.last : item.r4.last;
    ASSERT_TRUE(first == want && last == want) << "\"" << text << "\"";
  }
  EXPECT_GT(accepted, words / f.least_share);
  EXPECT_LT(accepted, words * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(TextOracle, ListItems,
                         ::testing::Values(ListWords{"inet6", AF_INET6, 1211, ipv6_list_word,
                                                     std::string_view("#-/ \t\r\n\v\f\0", 10), 10},
                                           ListWords{"inet", AF_INET, 1912, ipv4_list_word,
                                                     std::string_view("#;-/ \t\r\n\v\f\0", 11),
                                                     20}),
                         [](const ::testing::TestParamInfo<ListWords>& row) {
                           return std::string(row.param.family_name);
                         });

TEST(TextOracle, TextFormAgreesWithInetNtop) {
  std::mt19937_64 rng(42);
  char buf[kMaxAddressText + 1];
  for (int i = 0; i < kCases; ++i) {
    const Address a6 = random_v6(rng);
    ASSERT_EQ(std::string(buf, format_address(buf, a6)), ntop(a6));
    const Address a4 = Address::v4(random_v4(rng));
    ASSERT_EQ(std::string(buf, format_address(buf, a4)), ntop(a4));
  }
}

// The writer that keeps the text before the last group, over runs of addresses that differ
// only there (zero or not), and jumps to new addresses of every shape in between.
TEST(TextOracle, RunsOfAddressesAgreeWithInetNtop) {
  std::mt19937_64 rng(77);
  Ipv6Text text;
  char buf[kMaxAddressText + 1];
  for (int i = 0; i < kCases / 8; ++i) {
    auto a = random_v6(rng).network_bytes();
    const unsigned run = 1 + static_cast<unsigned>(rng() % 8);
    for (unsigned j = 0; j < run; ++j) {
      if (j != 0) {
        const unsigned last =
            rng() % 4 == 0 ? 0u : static_cast<unsigned>(rng() >> (48 + rng() % 16));
        a[14] = static_cast<std::uint8_t>(last >> 8);
        a[15] = static_cast<std::uint8_t>(last);
      }
      std::uint64_t hi = 0, lo = 0;
      for (unsigned b = 0; b < 8; ++b) {
        hi = hi << 8 | a[b];
        lo = lo << 8 | a[8 + b];
      }
      ASSERT_EQ(std::string(buf, text.write(buf, hi, lo)), ntop(Address::v6(a)));
    }
  }
}

}  // namespace
}  // namespace maskery::testing
