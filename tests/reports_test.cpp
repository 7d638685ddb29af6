// Network reports for random addresses and lengths against plain integer arithmetic and
// the platform's inet_ntop.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "oracle.hpp"
#include "test_support.hpp"
#include "wide.hpp"

namespace maskery::testing {
namespace {

TEST(ReportOracle, Ipv4) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t addr = random_v4(rng);
    const unsigned len = static_cast<unsigned>(rng() % 33);
    // Listing is asked for only from /22 up, so at most 1024 addresses are written. With print,
    // every report line starts with "; ".
    const bool print = len >= 22 && rng() % 2;
    // Length 0 is handled apart, because shifting a 32-bit value by 32 is undefined.
    const std::uint32_t mask = len == 0 ? 0 : ~std::uint32_t{0} << (32 - len);
    const std::uint32_t first = addr & mask;
    const std::uint32_t last = first | ~mask;
    const std::string p = print ? "; " : "";
    char b16[64];
    std::snprintf(b16, sizeof b16, "range b16:   0x%x > 0x%x\n", first, last);
    std::string expected =
        p + "range:       " + ntop(Address::v4(first)) + " > " + ntop(Address::v4(last)) + "\n" +
        p + "range b10:   " + std::to_string(first) + " > " + std::to_string(last) + "\n" + p +
        b16 + p + "hosts:       " + std::to_string(std::uint64_t{1} << (32 - len)) + "\n" + p +
        "prefixlen:   " + std::to_string(len) + "\n" + p +
        "netmask:     " + ntop(Address::v4(mask)) + "\n" + p +
        "mask:        " + ntop(Address::v4(~mask)) + "\n";
    if (print) {
      // The counter is 64-bit so that v <= last ends when last is 255.255.255.255.
      for (std::uint64_t v = first; v <= last; ++v) {
        expected += ntop(Address::v4(static_cast<std::uint32_t>(v))) + "\n";
      }
    }
    // The words are the family, then address/len, then an optional "print".
    std::vector<std::string> words = {"inet", ntop(Address::v4(addr)) + "/" + std::to_string(len)};
    if (print) words.push_back("print");
    ASSERT_EQ(invoke(words), ok(expected)) << words[1];
  }
}

TEST(ReportOracle, Ipv6) {
  std::mt19937_64 rng(4);
  for (int i = 0; i < 20000; ++i) {
    const Address a = random_v6(rng);
    const unsigned len = static_cast<unsigned>(rng() % 129);
    // Listing starts at /112, which keeps the list at most 65536 lines.
    const bool print = len >= 112 && rng() % 2;
    const u128 mask = mask128(len);
    const u128 first = to_u128(a) & mask;
    const u128 last = first | ~mask;
    const std::string p = print ? "; " : "";
    // At length 0 the host count is 2^128, which a u128 cannot hold, so it is spelled out.
    const std::string hosts = len == 0 ? "340282366920938463463374607431768211456"
                                       : plain_decimal(u128{1} << (128 - len));
    std::string expected = p + "range:       " + ntop(from_u128(first)) + " > " +
                           ntop(from_u128(last)) + "\n" + p + "hosts:       " + hosts + "\n" + p +
                           "prefixlen:   " + std::to_string(len) + "\n" + p +
                           "mask:        " + ntop(from_u128(mask)) + "\n";
    if (print) {
      // The loop ends after writing last, because a u128 cannot pass ~0 to end a <= test.
      for (u128 v = first;; ++v) {
        expected += ntop(from_u128(v)) + "\n";
        if (v == last) break;
      }
    }
    // For inet6 the length is given as a separate prefixlen word.
    std::vector<std::string> words = {"inet6", ntop(a), "prefixlen", std::to_string(len)};
    if (print) words.push_back("print");
    ASSERT_EQ(invoke(words), ok(expected)) << words[1] << "/" << len;
  }
}

}  // namespace
}  // namespace maskery::testing
