// split: subnets of a length, the free ones, and blocks for host counts, against plain integer
// arithmetic in the test and the platform's inet_ntop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "oracle.hpp"
#include "test_support.hpp"

namespace maskery::testing {
namespace {

namespace fs = std::filesystem;

// An IPv6 address as a number, read by the platform.
u128 value6(const char* text) {
  in6_addr a{};
  EXPECT_EQ(::inet_pton(AF_INET6, text, &a), 1) << text;
  u128 v = 0;
  for (const unsigned char b : a.s6_addr) v = v << 8 | b;
  return v;
}

std::string write_list(const std::string& name, const std::string& text) {
  const fs::path p = fs::temp_directory_path() / (name + std::to_string(::getpid()));
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

TEST(Split, Examples) {
  EXPECT_EQ(invoke({"split", "inet", "192.168.0.77/22", "/24"}),
            ok("192.168.0.0/24\n192.168.1.0/24\n192.168.2.0/24\n192.168.3.0/24\n"));
  EXPECT_EQ(invoke({"split", "inet6", "2001:db8::/32", "/34"}),
            ok("2001:db8::/34\n2001:db8:4000::/34\n2001:db8:8000::/34\n2001:db8:c000::/34\n"));
  const std::string used = write_list("split_used", "10.1.0.0/21\n10.1.8.0/21\n10.1.16.0/21\n");
  const std::string free = invoke({"split", "inet", "10.1.0.0/16", "/21", "--except", used}).out;
  EXPECT_EQ(free.substr(0, 28), "10.1.24.0/21\n10.1.32.0/21\n10");
  EXPECT_EQ(invoke({"split", "inet", "192.168.1.0/24", "hosts", "100", "50", "10"}),
            ok("192.168.1.0/25\t100\n192.168.1.128/26\t50\n192.168.1.192/28\t10\n"));
  EXPECT_EQ(invoke({"split", "inet", "192.168.1.0/24", "hosts", "200", "100", "50"}),
            named_error("hosts do not fit in 192.168.1.0/24: 448 addresses needed, 256 free"));
  EXPECT_EQ(invoke({"split", "inet", "192.168.0.0/22", "/20"}),
            named_error("/20 is shorter than the network 192.168.0.0/22"));
  EXPECT_EQ(invoke({"split", "inet", "192.168.0.0/22", "/33"}),
            named_error("invalid prefix length: 33"));
  EXPECT_EQ(invoke({"split", "inet", "192.168.0.0/22", "/x"}),
            named_error("invalid prefix length: x"));
  EXPECT_EQ(invoke({"split", "inet", "10.0.0.0/8"}),
            named_error("must specify /LEN or hosts COUNT..."));
  EXPECT_EQ(invoke({"split", "inet", "10.0.0.0/8", "hosts"}), named_error("must specify a count"));
  EXPECT_EQ(invoke({"split", "inet", "300.0.0.0/8", "/9"}),
            named_error("invalid address specification"));
  EXPECT_EQ(invoke({"split", "inet", "10.0.0.0/8", "hosts", "0"}), named_error("invalid count: 0"));
  EXPECT_EQ(invoke({"--json", "split", "inet", "10.0.0.0/30", "/31"}),
            ok("{\"family\":\"inet\",\"network\":\"10.0.0.0/30\",\"subnets\":[\"10.0.0.0/31\","
               "\"10.0.0.2/31\"]}\n"));
  EXPECT_EQ(
      invoke({"--json", "split", "inet6", "2001:db8::/48", "hosts", "256", "1"}),
      ok("{\"family\":\"inet6\",\"network\":\"2001:db8::/48\",\"subnets\":[{\"network\":"
         "\"2001:db8::/120\",\"hosts\":256},{\"network\":\"2001:db8::100/128\",\"hosts\":1}]}\n"));
  // A bad list is reported before anything is written.
  EXPECT_EQ(
      invoke({"split", "inet", "10.0.0.0/8", "/9", "--except", write_list("split_bad", "x\n")}),
      named_error(fs::temp_directory_path().string() + "/split_bad" + std::to_string(::getpid()) +
                  ":1: not an address, prefix or range: x"));
  // The whole IPv6 space does not fit a 128-bit count.
  EXPECT_EQ(invoke({"split", "inet6", "::/0", "hosts", "1", "1", "1"}),
            ok("::/128\t1\n::1/128\t1\n::2/128\t1\n"));
}

// Whole IPv6 splits of tens of thousands of subnets, written a run at a time: across the wrap
// of the group before the length's last (where the text of the groups before changes), into
// ::/64 and its dotted forms, with a zero group that moves the "::", and with used ranges
// that cut the runs.
TEST(Split, WholeIpv6SplitsAgreeWithInetNtop) {
  const struct {
    const char* network;
    unsigned netlen, len;
    std::vector<std::pair<const char*, const char*>> used;
  } rows[] = {
      {"2001:db8::", 40, 56, {}},
      {"2001:db8:ff::", 48, 64, {{"2001:db8:ff:5::", "2001:db8:ff:9::1"}}},
      {"::", 104, 120, {}},                             // in ::/64, dotted
      {"::ffff:0:0", 112, 120, {}},                     // mapped
      {"1:0:0:0:1::", 80, 96, {}},                      // a zero group after a nonzero one
      {"2001:db8:1234:5678:9abc::", 80, 96, {}},        // a text before the group past 16
      {"fe80::", 10, 26, {{"fe80::", "fe80:7fff::"}}},  // the top of the first run used
      {"ffff:ffff:ffff:ff00::", 56, 72, {{"ffff:ffff:ffff:ff80::", "ffff:ffff:ffff:ff80::"}}},
  };
  for (const auto& row : rows) {
    const u128 first = value6(row.network);
    const u128 step = u128{1} << (128 - row.len);
    const u128 count = u128{1} << (row.len - row.netlen);
    std::vector<std::string> words = {"split", "inet6",
                                      std::string(row.network) + "/" + std::to_string(row.netlen),
                                      "/" + std::to_string(row.len)};
    std::string list;
    for (const auto& [a, b] : row.used) list += std::string(a) + "-" + b + "\n";
    if (!list.empty()) words.insert(words.end(), {"--except", write_list("split_whole", list)});
    std::string want;
    for (u128 i = 0; i < count; ++i) {
      const u128 a = first + i * step;
      bool touched = false;
      for (const auto& [f, l] : row.used) {
        touched = touched || (value6(f) <= a + step - 1 && value6(l) >= a);
      }
      if (!touched) want += ntop(from_value(a)) + "/" + std::to_string(row.len) + "\n";
    }
    EXPECT_EQ(invoke(words).out, want) << row.network << "/" << row.netlen << " /" << row.len;
  }
}

// A random network and length, random lists in use: the free blocks are exactly the aligned
// blocks of the length that no item touches; host blocks are placed greedily, largest first.
TEST(Split, AgreesWithIntegerArithmetic) {
  std::mt19937_64 rng(21);
  for (int round = 0; round < 300; ++round) {
    const bool v6 = round % 2 == 1;
    const unsigned width = v6 ? 128 : 32;
    const unsigned netlen = static_cast<unsigned>(rng() % (width + 1));
    const unsigned len = std::min(width, netlen + static_cast<unsigned>(rng() % 9));
    // The network at the bottom, at the top, or anywhere.
    u128 base = v6 ? (u128{rng()} << 64 | rng()) : (rng() & 0xffffffff);
    if (round % 7 == 0) base = 0;
    if (round % 7 == 1) base = v6 ? ~u128{0} : 0xffffffff;
    const u128 host = low_ones<u128>(width - netlen);
    const u128 first = base & ~host, last = first | host;
    const auto text = [&](u128 a) {
      return v6 ? ntop(from_value(a)) : ntop(Address::v4(static_cast<std::uint32_t>(a)));
    };
    const std::string network = text(first) + "/" + std::to_string(netlen);
    // Items in use, near the network.
    std::vector<std::pair<u128, u128>> used;
    std::string list;
    const u128 span = host < 4096 ? host : u128{4096};
    for (unsigned k = static_cast<unsigned>(rng() % 4); k > 0; --k) {
      u128 a = first + (span == 0 ? 0 : rng() % (span + 1));
      u128 b = a + rng() % (1 + span / 4);
      if (b < a || b > (v6 ? ~u128{0} : u128{0xffffffff})) b = a;
      used.emplace_back(a, b);
      list += text(a) + "-" + text(b) + "\n";
    }
    const std::string listfile = write_list("split_list", list);
    std::vector<std::string> words = {"split", v6 ? "inet6" : "inet", network,
                                      "/" + std::to_string(len)};
    if (!used.empty()) words.insert(words.end(), {"--except", listfile});
    const u128 step = low_ones<u128>(width - len);
    std::string want;
    unsigned lines = 0;
    for (u128 a = first;; a += step + 1) {
      bool touched = false;
      for (const auto& [f, l] : used) touched = touched || (f <= a + step && l >= a);
      if (!touched) want += text(a) + "/" + std::to_string(len) + "\n";
      if (a + step >= last || ++lines == 300) break;
    }
    SCOPED_TRACE(network + " /" + std::to_string(len) + " " + list);
    const std::string got = invoke(words).out;
    ASSERT_EQ(got.substr(0, want.size()), want);  // the first 300 blocks at most

    // Host counts: blocks of 2^k, largest first, each at the lowest aligned free address.
    if (width - netlen > 12) continue;
    std::vector<unsigned> sizes;  // host bits of each count
    std::vector<std::string> countw = {"split", v6 ? "inet6" : "inet", network, "hosts"};
    for (unsigned k = 1 + static_cast<unsigned>(rng() % 3); k > 0; --k) {
      const unsigned count = 1 + static_cast<unsigned>(rng() % 40);
      unsigned bits = 0;
      while ((1u << bits) < count) ++bits;
      sizes.push_back(bits);
      countw.push_back(std::to_string(count));
    }
    if (!used.empty()) countw.insert(countw.end(), {"--except", listfile});
    std::vector<std::size_t> order(sizes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](auto x, auto y) { return sizes[x] > sizes[y]; });
    std::vector<std::pair<u128, u128>> taken = used;
    std::vector<u128> at(sizes.size());
    bool fits = true;
    for (const auto i : order) {
      bool found = false;
      const u128 size = u128{1} << sizes[i];
      for (u128 a = first; sizes[i] <= width - netlen && a + size - 1 <= last; a += size) {
        bool free = true;
        for (const auto& [f, l] : taken) free = free && (l < a || f > a + size - 1);
        if (free) {
          at[i] = a;
          taken.emplace_back(a, a + size - 1);
          found = true;
          break;
        }
        if (a + size - 1 == last) break;
      }
      fits = fits && found;
      if (!fits) break;
    }
    const Outcome got_hosts = invoke(countw);
    if (!fits) {
      ASSERT_EQ(got_hosts.status, 1);
      ASSERT_EQ(got_hosts.out, "");
      ASSERT_EQ(got_hosts.err.rfind("maskery: hosts do not fit in " + network + ": ", 0), 0u);
      continue;
    }
    std::string want_hosts;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      want_hosts +=
          text(at[i]) + "/" + std::to_string(width - sizes[i]) + "\t" + countw[4 + i] + "\n";
    }
    ASSERT_EQ(got_hosts, ok(want_hosts));
  }
}

// Decimal numbers of any size as digit strings, for counts and totals past 128 bits.
std::string dec_add(const std::string& a, const std::string& b) {
  std::string sum;
  unsigned carry = 0;
  for (std::size_t i = 0; i < a.size() || i < b.size() || carry != 0; ++i) {
    unsigned d = carry;
    if (i < a.size()) d += static_cast<unsigned>(a[a.size() - 1 - i] - '0');
    if (i < b.size()) d += static_cast<unsigned>(b[b.size() - 1 - i] - '0');
    sum.insert(sum.begin(), static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  return sum;
}
std::string dec(u128 v) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<unsigned>(v % 10)));
    v /= 10;
  } while (v != 0);
  return s;
}
std::string two_to(unsigned k) {
  static std::vector<std::string> powers = {"1"};
  while (powers.size() <= k) powers.push_back(dec_add(powers.back(), powers.back()));
  return powers[k];
}

std::string text_of(bool v6, u128 a) {
  return v6 ? ntop(from_value(a)) : ntop(Address::v4(static_cast<std::uint32_t>(a)));
}

// Every power of two and every power of two plus one, up to the whole space of the family:
// a count of 2^k takes a block of length width - k, one more address a block twice as large.
TEST(Split, HostCountsAtEveryPowerOfTwoAndOneMore) {
  for (const bool v6 : {false, true}) {
    const unsigned width = v6 ? 128 : 32;
    const std::string fam = v6 ? "inet6" : "inet";
    const std::string zero = v6 ? "::" : "0.0.0.0";
    const std::string whole = zero + "/0";
    const std::string head = "{\"family\":\"" + fam + "\",\"network\":\"" + whole + "\"";
    for (unsigned k = 0; k <= width; ++k) {
      for (const bool one_more : {false, true}) {
        if (one_more && k == width) continue;  // past the space (refused, below)
        const std::string count = one_more ? dec_add(two_to(k), "1") : two_to(k);
        const unsigned bits = one_more ? k + 1 : k;  // 2^k < 2^k + 1 <= 2^(k+1)
        const std::string len = std::to_string(width - bits);
        SCOPED_TRACE(fam + " hosts " + count);
        EXPECT_EQ(invoke({"split", fam, whole, "hosts", count}),
                  ok(zero + "/" + len + "\t" + count + "\n"));
        EXPECT_EQ(invoke({"--json", "split", fam, whole, "hosts", count}),
                  ok(head + ",\"subnets\":[{\"network\":\"" + zero + "/" + len +
                     "\",\"hosts\":" + count + "}]}\n"));
        // Two of them: the second block right after the first, or the total when they do
        // not fit (past 128 bits for two of 2^128).
        const std::vector<std::string> two = {"split", fam, whole, "hosts", count, count};
        if (bits < width) {
          EXPECT_EQ(invoke(two),
                    ok(zero + "/" + len + "\t" + count + "\n" + text_of(v6, u128{1} << bits) + "/" +
                       len + "\t" + count + "\n"));
        } else {
          EXPECT_EQ(invoke(two),
                    named_error("hosts do not fit in " + whole + ": " + two_to(width + 1) +
                                " addresses needed, " + two_to(width) + " free"));
        }
        // A network one length shorter than the block: half of what is needed is free.
        if (bits > 0) {
          const std::string net = zero + "/" + std::to_string(width - bits + 1);
          const Outcome want = named_error("hosts do not fit in " + net + ": " + two_to(bits) +
                                           " addresses needed, " + two_to(bits - 1) + " free");
          EXPECT_EQ(invoke({"split", fam, net, "hosts", count}), want);
          EXPECT_EQ(invoke({"--json", "split", fam, net, "hosts", count}), want);
        }
      }
    }
  }
  // A single address that is not free.
  const std::string used = write_list("split_one", "10.0.0.1\n2001:db8::1\n");
  EXPECT_EQ(invoke({"split", "inet", "10.0.0.1/32", "hosts", "1", "--except", used}),
            named_error("hosts do not fit in 10.0.0.1/32: 1 address needed, 0 free"));
  EXPECT_EQ(invoke({"split", "inet6", "2001:db8::1/128", "hosts", "1", "--except", used}),
            named_error("hosts do not fit in 2001:db8::1/128: 1 address needed, 0 free"));
  EXPECT_EQ(invoke({"split", "inet", "10.0.0.0/31", "hosts", "1", "1", "--except", used}),
            named_error("hosts do not fit in 10.0.0.0/31: 2 addresses needed, 1 free"));
}

// The manual says split gives a count the working length of the hosts form: both against the
// smallest power of two that holds the count, for every count near a power of two that the
// hosts form reads (up to 2^32 - 1).
TEST(Split, LengthIsTheHostsFormsWorkingLength) {
  for (const bool v6 : {false, true}) {
    const unsigned width = v6 ? 128 : 32;
    const std::string fam = v6 ? "inet6" : "inet";
    const std::string zero = v6 ? "::" : "0.0.0.0";
    for (unsigned k = 0; k <= 32; ++k) {
      for (const int delta : {-1, 0, 1}) {
        const std::int64_t c = (std::int64_t{1} << k) + delta;
        if (c < 1 || c > std::int64_t{UINT32_MAX}) continue;
        unsigned bits = 0;
        while ((std::int64_t{1} << bits) < c) ++bits;
        const std::string count = std::to_string(c);
        const std::string working = std::to_string(width - bits);
        SCOPED_TRACE(fam + " hosts " + count);
        const std::string text = invoke({fam, "hosts", count}).out;
        EXPECT_NE(text.find("\nworking len:     " + working +
                            "\nhosts:           " + std::to_string(std::int64_t{1} << bits) + "\n"),
                  std::string::npos)
            << text;
        const std::string json = invoke({"--json", fam, "hosts", count}).out;
        EXPECT_NE(json.find(",\"working_len\":" + working + ",\"hosts\":\"" +
                            std::to_string(std::int64_t{1} << bits) + "\"}"),
                  std::string::npos)
            << json;
        EXPECT_EQ(invoke({"split", fam, zero + "/0", "hosts", count}),
                  ok(zero + "/" + working + "\t" + count + "\n"));
      }
    }
  }
}

// A count is decimal digits (leading zeros are fine) of a value from 1 to the family's whole
// space; any other word is refused by name, before any list is read.
TEST(Split, CountWordsRefusedByName) {
  const std::string max6 = two_to(128);
  const struct {
    const char* family;
    std::vector<std::string> counts;
    std::string bad;
  } rows[] = {
      {"inet", {"-1"}, "-1"},
      {"inet", {"0"}, "0"},
      {"inet", {"000"}, "000"},
      {"inet", {"+5"}, "+5"},
      {"inet", {" 5"}, " 5"},
      {"inet", {"5 "}, "5 "},
      {"inet", {"1e3"}, "1e3"},
      {"inet", {"12abc"}, "12abc"},
      {"inet", {"0x10"}, "0x10"},
      {"inet", {"1.5"}, "1.5"},
      {"inet", {""}, ""},
      {"inet", {"4294967297"}, "4294967297"},                      // 2^32 + 1
      {"inet", {"18446744073709551616"}, "18446744073709551616"},  // 2^64
      {"inet", {"10", "-0", "20"}, "-0"},
      {"inet6", {"-1"}, "-1"},
      {"inet6", {"0"}, "0"},
      {"inet6", {dec_add(max6, "1")}, dec_add(max6, "1")},
      {"inet6", {max6 + "0"}, max6 + "0"},
      {"inet6",
       {"99999999999999999999999999999999999999999"},
       "99999999999999999999999999999999999999999"},
      {"inet6", {"1", "2", "x"}, "x"},
  };
  const std::string bad_list = write_list("split_bad_count", "x\n");
  for (const auto& row : rows) {
    for (const bool json : {false, true}) {
      std::vector<std::string> words = {
          "split", row.family, std::string(row.family) == "inet" ? "0.0.0.0/0" : "::/0", "hosts"};
      if (json) words.insert(words.begin(), "--json");
      words.insert(words.end(), row.counts.begin(), row.counts.end());
      words.insert(words.end(), {"--except", bad_list});
      SCOPED_TRACE(std::string(row.family) + " [" + row.bad + "]");
      EXPECT_EQ(invoke(words), named_error("invalid count: " + row.bad));
    }
  }
  // The largest counts and leading zeros are taken; the count is written back without them.
  EXPECT_EQ(invoke({"split", "inet", "0.0.0.0/0", "hosts", "4294967296"}),
            ok("0.0.0.0/0\t4294967296\n"));
  EXPECT_EQ(invoke({"split", "inet6", "::/0", "hosts", "000" + max6}), ok("::/0\t" + max6 + "\n"));
  EXPECT_EQ(invoke({"split", "inet", "10.0.0.0/24", "hosts", "007", "0001"}),
            ok("10.0.0.0/29\t7\n10.0.0.8/32\t1\n"));
  // A count that fits the family but not the network is a matter of room, not of the word.
  EXPECT_EQ(
      invoke({"split", "inet", "10.0.0.0/8", "hosts", "4294967296"}),
      named_error("hosts do not fit in 10.0.0.0/8: 4294967296 addresses needed, 16777216 free"));
}

// The plain placement: largest first (ties in the order given), each block at the lowest
// aligned address where it meets nothing in use or placed, found by trying the aligned
// addresses from the network's first on and stepping past whatever is in the way.
struct Plain {
  bool fits = true;
  std::vector<u128> at;
};
Plain place_plainly(u128 first, u128 last, const std::vector<unsigned>& bits,
                    std::vector<std::pair<u128, u128>> taken) {  // sorted, apart
  Plain p;
  p.at.resize(bits.size());
  std::vector<std::size_t> order(bits.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](auto x, auto y) { return bits[x] > bits[y]; });
  for (const std::size_t i : order) {
    const u128 less_one = bits[i] == 128 ? ~u128{0} : (u128{1} << bits[i]) - 1;
    bool found = false;
    std::size_t j = 0;
    for (u128 a = first; less_one <= last - first && a + less_one <= last;) {
      while (j < taken.size() && taken[j].second < a) ++j;
      if (j == taken.size() || taken[j].first > a + less_one) {
        found = true;
        p.at[i] = a;
        break;
      }
      if (taken[j].second >= last) break;
      a = (taken[j].second | less_one) + 1;
      if (a == 0) break;
    }
    if (!found) {
      p.fits = false;
      return p;
    }
    const std::pair<u128, u128> block{p.at[i], p.at[i] + less_one};
    taken.insert(std::upper_bound(taken.begin(), taken.end(), block), block);
  }
  return p;
}

// Random networks, counts of every size and lists in use: the program places every block where
// the plain placement does, or says how much was needed and how much was free as it counts.
TEST(Split, HostPlacementAgreesWithPlainPlacement) {
  std::mt19937_64 rng(33);
  const auto random128 = [&] { return u128{rng()} << 64 | rng(); };
  for (int round = 0; round < 600; ++round) {
    const bool v6 = round % 2 == 1;
    const unsigned width = v6 ? 128 : 32;
    const u128 top = v6 ? ~u128{0} : u128{0xffffffff};
    const bool many = round % 50 == 3;
    unsigned netlen = static_cast<unsigned>(rng() % (width + 1));
    if (round % 5 == 0) netlen = static_cast<unsigned>(rng() % 3);  // near the whole space
    if (round % 5 == 1) netlen = width - std::min(width, static_cast<unsigned>(rng() % 20));
    if (many) netlen = width - 20 - static_cast<unsigned>(rng() % 8);
    const unsigned netbits = width - netlen;
    u128 base = random128() & top;
    if (round % 7 == 0) base = 0;
    if (round % 7 == 1) base = top;
    const u128 host = netbits == 128 ? ~u128{0} : (u128{1} << netbits) - 1;
    const u128 first = base & ~host, last = first | host;
    const std::string network = text_of(v6, first) + "/" + std::to_string(netlen);

    // Counts: a few or thousands, of small blocks, of blocks near the network's size, or any.
    const unsigned shape = static_cast<unsigned>(rng() % 3);
    const std::size_t n = many ? 1000 + rng() % 3000 : 1 + rng() % (shape == 0 ? 40 : 4);
    std::vector<std::string> words = {"split", v6 ? "inet6" : "inet", network, "hosts"};
    std::vector<unsigned> bits;
    std::vector<std::string> shown_counts;
    std::string needed = "0";
    for (std::size_t i = 0; i < n; ++i) {
      unsigned b;
      if (many) {
        b = static_cast<unsigned>(rng() % (std::min(netbits - 14, 10u) + 1));
      } else if (shape == 0) {
        b = static_cast<unsigned>(rng() % (std::min(netbits, 10u) + 1));
      } else if (shape == 1) {
        b = netbits - static_cast<unsigned>(rng() % (std::min(netbits, 6u) + 1));
      } else {
        b = std::min(width, static_cast<unsigned>(rng() % (netbits + 2)));
      }
      // A count from 2^(b-1) + 1 to 2^b, often one of the two ends: count - 1 is held.
      u128 less_one = 0;
      if (b > 0) {
        const u128 half = u128{1} << (b - 1);
        const unsigned end = static_cast<unsigned>(rng() % 4);
        less_one = end == 0 ? half : end == 1 ? half + (half - 1) : half + random128() % half;
      }
      unsigned k = 0;  // the smallest k with 2^k > count - 1
      while (k < 128 && (u128{1} << k) <= less_one) ++k;
      bits.push_back(k);
      const std::string count = less_one == ~u128{0} ? two_to(128) : dec(less_one + 1);
      shown_counts.push_back(count);
      words.push_back(rng() % 8 == 0 ? "00" + count : count);
      needed = dec_add(needed, two_to(k));
    }

    // Ranges in use: inside the network at any scale, across its ends, or outside it.
    std::vector<std::pair<u128, u128>> used;
    std::string list = v6 ? "10.0.0.0/8\n" : "::/0\n";  // the other family is not looked at
    const std::size_t nused = many ? rng() % 200 : rng() % 6;
    for (std::size_t u = 0; u < nused; ++u) {
      const unsigned scale = static_cast<unsigned>(rng() % (many ? netbits - 6 : netbits + 1));
      const u128 span = scale == 128 ? ~u128{0} : (u128{1} << scale) - 1;
      u128 a = first + (random128() & host);
      if (rng() % 4 == 0) a &= ~span;  // an aligned block
      u128 b = a + (span == 0 ? 0 : random128() % span);
      if (rng() % 10 == 0) a = a - (rng() % 16);  // reaching in from below
      if (b < a || b > top) b = top;
      if (a > top) a = 0;
      used.emplace_back(a, b);
      list += text_of(v6, a) + "-" + text_of(v6, b) + "\n";
    }
    if (nused > 0) words.insert(words.end(), {"--except", write_list("split_place", list)});

    // The union of the ranges in use, and the free addresses it leaves in the network.
    std::sort(used.begin(), used.end());
    std::vector<std::pair<u128, u128>> taken;
    for (const auto& [a, b] : used) {
      if (!taken.empty() && (taken.back().second == top || a <= taken.back().second + 1)) {
        taken.back().second = std::max(taken.back().second, b);
      } else {
        taken.emplace_back(a, b);
      }
    }
    u128 in_use = 0;
    for (const auto& [a, b] : taken) {
      const u128 f = std::max(a, first), l = std::min(b, last);
      if (f <= l) in_use += l - f + 1;
    }
    const std::string free = netbits == 128 && in_use == 0 ? two_to(128) : dec(host - in_use + 1);

    const Plain want = place_plainly(first, last, bits, taken);
    const bool json = round % 3 == 0;
    if (json) words.insert(words.begin(), "--json");
    SCOPED_TRACE(network + " " + std::to_string(n) + " counts, round " + std::to_string(round) +
                 "\n" + list);
    const Outcome got = invoke(words);
    if (!want.fits) {
      ASSERT_EQ(got, named_error("hosts do not fit in " + network + ": " + needed + " address" +
                                 (needed == "1" ? "" : "es") + " needed, " + free + " free"));
      continue;
    }
    std::string out = json ? "{\"family\":\"" + std::string(v6 ? "inet6" : "inet") +
                                 "\",\"network\":\"" + network + "\",\"subnets\":["
                           : "";
    for (std::size_t i = 0; i < n; ++i) {
      const std::string subnet = text_of(v6, want.at[i]) + "/" + std::to_string(width - bits[i]);
      if (json) {
        out += (i == 0 ? "" : ",") +
               ("{\"network\":\"" + subnet + "\",\"hosts\":" + shown_counts[i] + "}");
      } else {
        out += subnet + "\t" + shown_counts[i] + "\n";
      }
    }
    if (json) out += "]}\n";
    ASSERT_EQ(got, ok(out));
  }
}

}  // namespace
}  // namespace maskery::testing
