// The rule of what an address is, checked against IANA's CSV exports read here on their own
// (a plain CSV reader and inet_pton, apart from the generator), and against a plain
// reference that scans every row for every address.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/address_class.hpp"
#include "core/failure.hpp"
#include "lists/named_sets.hpp"

namespace maskery::testing {
namespace {

// One block of a row of the CSV, as this test reads it.
struct CsvRow {
  // Set by the caller from the file being read, not from a cell.
  Family af;
  u128 first, last;
  unsigned length;
  std::string block, name;
  // True when the fifth cell reads "N/A"; the reference considers only live rows.
  bool live;
  std::string global;  // "True", "False", "N/A", or "" (terminated)
};

// Splits on commas outside quotes. Inside quotes a doubled quote is one literal quote and the
// quote marks are dropped, so a,"b,""c""",d gives a, then b,"c", then d. An empty line gives one
// empty cell.
std::vector<std::string> csv_cells(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cells.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

// The cell without footnote marks ("[2]") and the blanks around it.
std::string unmarked(std::string s) {
  for (std::size_t at; (at = s.find('[')) != std::string::npos;) {
    s.erase(at, s.find(']', at) - at + 1);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

u128 pton(Family af, const std::string& text) {
  unsigned char b[16]{};
  // A text inet_pton refuses is reported, and the zeroed buffer then yields 0.
  EXPECT_EQ(inet_pton(af == Family::inet ? AF_INET : AF_INET6, text.c_str(), b), 1) << text;
  u128 v = 0;
  // The bytes are read most significant first: 4 of them for IPv4, all 16 for IPv6.
  for (unsigned i = 0; i < (af == Family::inet ? 4u : 16u); ++i) v = v << 8 | b[i];
  return v;
}

std::vector<CsvRow> read_csv(const std::string& file, Family af) {
  std::ifstream in(std::string(MASKERY_DATA_DIR) + "/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::vector<CsvRow> rows;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto cells = csv_cells(line);
    // A line with any other number of cells is reported and skipped, so the cell indexes below
    // stay in range.
    EXPECT_EQ(cells.size(), 10u) << line;
    if (cells.size() != 10) continue;
    std::string blocks = cells[0];
    // The first cell may list several blocks separated by commas. Each becomes its own row sharing
    // the name, liveness and global flag. When no comma is left, substr takes the rest.
    for (std::size_t start = 0;;) {
      const std::size_t comma = blocks.find(',', start);
      const std::string block = unmarked(blocks.substr(start, comma - start));
      const std::size_t slash = block.find('/');
      CsvRow r;
      r.af = af;
      r.length = static_cast<unsigned>(std::stoul(block.substr(slash + 1)));
      r.first = pton(af, block.substr(0, slash));
      r.last = r.first | low_ones<u128>((af == Family::inet ? 32 : 128) - r.length);
      r.block = block;
      r.name = cells[1];
      r.live = cells[4] == "N/A";
      r.global = unmarked(cells[8]);
      rows.push_back(r);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return rows;
}

const std::vector<CsvRow>& csv_rows() {
  // Read once on first use and kept: the IPv4 rows, then the IPv6 rows, each in file order, which
  // TableMatchesTheCsv compares to the table index by index.
  static const std::vector<CsvRow> rows = [] {
    auto v = read_csv("iana-ipv4-address-registry_2025-10-09.csv", Family::inet);
    const auto v6 = read_csv("iana-ipv6-address-registry_2025-10-09.csv", Family::inet6);
    v.insert(v.end(), v6.begin(), v6.end());
    return v;
  }();
  return rows;
}

// The sets as the issue of them lists them, written out here on their own.
struct SetBlock {
  const char* set;
  Family af;
  const char* prefix;
};
const SetBlock kSets[] = {
    {"this-network", Family::inet, "0.0.0.0/8"},
    {"this-network", Family::inet6, "::/128"},
    {"private-use", Family::inet, "10.0.0.0/8"},
    {"private-use", Family::inet, "172.16.0.0/12"},
    {"private-use", Family::inet, "192.168.0.0/16"},
    {"private-use", Family::inet6, "fc00::/7"},
    {"shared", Family::inet, "100.64.0.0/10"},
    {"loopback", Family::inet, "127.0.0.0/8"},
    {"loopback", Family::inet6, "::1/128"},
    {"link-local", Family::inet, "169.254.0.0/16"},
    {"link-local", Family::inet6, "fe80::/10"},
    {"documentation", Family::inet, "192.0.2.0/24"},
    {"documentation", Family::inet, "198.51.100.0/24"},
    {"documentation", Family::inet, "203.0.113.0/24"},
    {"documentation", Family::inet6, "2001:db8::/32"},
    {"documentation", Family::inet6, "3fff::/20"},
    {"benchmarking", Family::inet, "198.18.0.0/15"},
    {"benchmarking", Family::inet6, "2001:2::/48"},
    {"multicast", Family::inet, "224.0.0.0/4"},
    {"multicast", Family::inet6, "ff00::/8"},
    {"reserved", Family::inet, "240.0.0.0/4"},
    {"mapped", Family::inet6, "::ffff:0:0/96"},
    {"nat64", Family::inet6, "64:ff9b::/96"},
    {"nat64", Family::inet6, "64:ff9b:1::/48"},
    {"6to4", Family::inet6, "2002::/16"},
    {"teredo", Family::inet6, "2001::/32"},
};

// True when a, with its host bits cleared, equals the prefix's address; every prefix passed here
// is written with its host bits zero.
bool in_prefix(Family af, const char* prefix, u128 a) {
  const std::string p(prefix);
  const std::size_t slash = p.find('/');
  const auto len = static_cast<unsigned>(std::stoul(p.substr(slash + 1)));
  const u128 host = low_ones<u128>((af == Family::inet ? 32 : 128) - len);
  return (a & ~host) == pton(af, p.substr(0, slash));
}

// The reference: every row scanned for one address.
struct Expected {
  const CsvRow* row = nullptr;
  std::string cls;
  bool global = false;
};

// The longest live row holding a gives the row, and the longest kSets prefix holding it gives the
// class. With no set, the class is special when there is a row, otherwise global, or unallocated
// for IPv6 outside 2000::/3.
Expected reference(Family af, u128 a) {
  Expected e;
  for (const CsvRow& r : csv_rows()) {
    if (r.af == af && r.live && r.first <= a && a <= r.last &&
        (e.row == nullptr || r.length > e.row->length)) {
      e.row = &r;
    }
  }
  unsigned set_length = 0;
  bool in_set = false;
  for (const SetBlock& s : kSets) {
    if (s.af != af || !in_prefix(af, s.prefix, a)) continue;
    const auto len = static_cast<unsigned>(std::stoul(std::strchr(s.prefix, '/') + 1));
    // The longest matching set prefix wins; among equal lengths the first in kSets is kept.
    if (!in_set || len > set_length) {
      e.cls = s.set;
      set_length = len;
      in_set = true;
    }
  }
  if (e.row != nullptr) {
    // A row's global comes from its global cell reading exactly "True"; "False", "N/A" and an
    // empty cell all count as not global.
    e.global = e.row->global == "True";
    if (!in_set) e.cls = "special";
  } else if (af == Family::inet) {
    // An IPv4 address with no row is global unless it is multicast.
    e.global = !in_prefix(af, "224.0.0.0/4", a);
    if (!in_set) e.cls = "global";
  } else {
    e.global = in_prefix(af, "2000::/3", a);
    if (!in_set) e.cls = e.global ? "global" : "unallocated";
  }
  // The low 32 bits: the IPv4 address that a mapped or NAT64 address carries.
  const auto v4 = static_cast<std::uint32_t>(a);
  if (af == Family::inet6 && in_prefix(af, "::ffff:0:0/96", a)) {
    // A mapped address takes the global answer of its IPv4 address outright, whatever its own row
    // said.
    e.global = reference(Family::inet, v4).global;
  }
  if (af == Family::inet6 && in_prefix(af, "64:ff9b::/96", a)) {
    e.global = e.global && reference(Family::inet, v4).global;
  }
  return e;
}

std::string text(Family af, u128 a) {
  char buf[64];
  unsigned char b[16];
  const unsigned n = af == Family::inet ? 4 : 16;
  for (unsigned i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(a >> (8 * (n - 1 - i)));
  // The inverse of pton, used for traces and for text comparisons; 64 bytes exceed the longest
  // IPv6 text.
  inet_ntop(af == Family::inet ? AF_INET : AF_INET6, b, buf, sizeof buf);
  return buf;
}

void expect_address(Family af, u128 a) {
  SCOPED_TRACE(text(af, a));
  const Expected e = reference(af, a);
  // The range a..a classifies the single address, which must not come back mixed.
  const ClassOf c = classify(af, a, a);
  EXPECT_FALSE(c.mixed);
  // ASSERT rather than EXPECT: if only one side has a row, the dereferences below would read
  // through a null pointer.
  ASSERT_EQ(c.row == nullptr, e.row == nullptr);
  if (e.row != nullptr) {
    EXPECT_EQ(c.row->block, e.row->block);
    EXPECT_EQ(c.row->name, e.row->name);
  }
  EXPECT_EQ(c.global, e.global);
  EXPECT_EQ(c.name, e.cls);
}

// The first, a middle and the last address of every row of both registries, and the
// addresses just outside it.
TEST(RegistryTable, EveryRowAtItsEdgesAndMiddle) {
  // Equal counts are required before the rows are checked, so that the table and the CSV describe
  // the same rows.
  ASSERT_EQ(csv_rows().size(), registry_rows().size());
  for (const CsvRow& r : csv_rows()) {
    SCOPED_TRACE(r.block);
    const u128 top = low_ones<u128>(r.af == Family::inet ? 32 : 128);
    expect_address(r.af, r.first);
    expect_address(r.af, r.first + (r.last - r.first) / 2);
    expect_address(r.af, r.last);
    // The neighbours outside the row are checked only when they exist; below 0 or above the
    // family's top the arithmetic would wrap.
    if (r.first != 0) expect_address(r.af, r.first - 1);
    if (r.last != top) expect_address(r.af, r.last + 1);
  }
}

// The table carries every row as the CSV has it, live or terminated.
TEST(RegistryTable, TableMatchesTheCsv) {
  const auto rows = registry_rows();
  ASSERT_EQ(rows.size(), csv_rows().size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CsvRow& r = csv_rows()[i];
    SCOPED_TRACE(r.block);
    EXPECT_EQ(rows[i].block, r.block);
    EXPECT_EQ(rows[i].name, r.name);
    EXPECT_EQ(rows[i].first, r.first);
    EXPECT_EQ(rows[i].length, r.length);
    EXPECT_EQ(rows[i].live, r.live);
    const Flag f = rows[i].flags[kGlobalFlag];
    EXPECT_EQ(f, r.global == "True"    ? Flag::yes
                 : r.global == "False" ? Flag::no
                 : r.global == "N/A"   ? Flag::na
                                       : Flag::empty);
  }
  // The table's date must be the one in the two CSV file names read above.
  EXPECT_EQ(kRegistryDate, "2025-10-09");
}

struct Case {
  Family af;
  const char* address;
  const char* cls;
  const char* block;  // null: no row
  bool global;
};

// The addresses that other libraries have been known to get wrong, and their neighbours.
TEST(RegistryTable, KnownMistakes) {
  const Case cases[] = {
      {Family::inet6, "5f00::1", "special", "5f00::/16", false},
      {Family::inet6, "100:0:0:1::5", "special", "100:0:0:1::/64", false},
      {Family::inet6, "2001:1::3", "special", "2001:1::3/128", true},
      {Family::inet6, "2001:1::4", "special", "2001::/23", false},
      {Family::inet6, "ff02::1", "multicast", nullptr, false},
      {Family::inet6, "ff0e::1", "multicast", nullptr, false},
      {Family::inet, "224.0.0.1", "multicast", nullptr, false},
      {Family::inet, "239.255.255.255", "multicast", nullptr, false},
      {Family::inet6, "64:ff9b::a00:1", "nat64", "64:ff9b::/96", false},
      {Family::inet6, "64:ff9b::808:808", "nat64", "64:ff9b::/96", true},
      {Family::inet6, "64:ff9b:1::808:808", "nat64", "64:ff9b:1::/48", false},
      {Family::inet6, "::ffff:169.254.169.254", "mapped", "::ffff:0:0/96", false},
      {Family::inet6, "::ffff:8.8.8.8", "mapped", "::ffff:0:0/96", true},
      {Family::inet6, "::ffff:224.0.0.1", "mapped", "::ffff:0:0/96", false},
      {Family::inet, "0.0.0.1", "this-network", "0.0.0.0/8", false},
      {Family::inet, "0.0.0.0", "this-network", "0.0.0.0/32", false},
      {Family::inet, "192.0.0.9", "special", "192.0.0.9/32", true},
      {Family::inet, "192.0.0.171", "special", "192.0.0.171/32", false},
      {Family::inet, "192.88.99.1", "global", nullptr, true},
      {Family::inet, "255.255.255.255", "reserved", "255.255.255.255/32", false},
      {Family::inet6, "4000::1", "unallocated", nullptr, false},
      {Family::inet6, "2001:db8::1", "documentation", "2001:db8::/32", false},
      {Family::inet6, "2001:10::1", "special", "2001::/23", false},
      {Family::inet6, "2001:20::1", "special", "2001:20::/28", true},
      {Family::inet6, "2002:808:808::1", "6to4", "2002::/16", false},
      {Family::inet6, "2001::1", "teredo", "2001::/32", false},
      {Family::inet6, "fec0::1", "unallocated", nullptr, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.address);
    const u128 a = pton(k.af, k.address);
    const ClassOf c = classify(k.af, a, a);
    EXPECT_EQ(c.name, k.cls);
    EXPECT_EQ(c.global, k.global);
    ASSERT_EQ(c.row != nullptr, k.block != nullptr);
    if (k.block != nullptr) {
      EXPECT_EQ(c.row->block, k.block);
    }
  }
}

// What 6to4, Teredo, NAT64 and mapped addresses carry.
TEST(RegistryTable, CarriedAddresses) {
  const struct {
    const char* address;
    const char* carried;  // null: none
  } cases[] = {
      {"2002:c000:204::1", "192.0.2.4"}, {"2001:0:4136:e378:8000:63bf:3fff:fdd2", "192.0.2.45"},
      {"64:ff9b::a00:1", "10.0.0.1"},    {"::ffff:1.2.3.4", "1.2.3.4"},
      {"64:ff9b:1::a00:1", nullptr},     {"2001:db8::1", nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.address);
    const u128 a = pton(Family::inet6, k.address);
    const ClassOf c = classify(Family::inet6, a, a);
    ASSERT_EQ(c.carried.present, k.carried != nullptr);
    if (k.carried == nullptr) continue;
    // A single address carries a single IPv4 address, so first and last must agree.
    EXPECT_EQ(c.carried.first, c.carried.last);
    EXPECT_EQ(text(Family::inet, c.carried.first), k.carried);
  }
}

// Random addresses of both families, drawn near every row's edges, inside the blocks that
// carry an IPv4 address, and anywhere, against the reference.
TEST(RegistryTable, RandomAddressesAgainstAScanOfEveryRow) {
  // A fixed seed makes every run draw the same addresses, so a failure reproduces.
  std::mt19937_64 rng(36);
  const auto& rows = csv_rows();
  const auto any = [&](Family af) {
    // 128 random bits, masked to the low 32 for IPv4.
    const u128 v = u128{rng()} << 64 | rng();
    return af == Family::inet ? v & 0xffffffff : v;
  };
  for (int i = 0; i < 200000; ++i) {
    // Four kinds, chosen about equally: anywhere, inside a row, just past a row's ends, and an
    // IPv4 address carried in IPv6.
    const int kind = static_cast<int>(rng() % 4);
    if (kind == 0) {
      const Family af = rng() % 2 ? Family::inet : Family::inet6;
      expect_address(af, any(af));
    } else if (kind == 1) {
      const CsvRow& r = rows[rng() % rows.size()];
      const u128 span = r.last - r.first;
      // The offset falls within the row: a /24 has span 255, so the modulus is 256 and off runs
      // from 0 to 255. For a span of all 128 bits, span+1 would wrap to 0, so span itself is used
      // instead.
      const u128 off = span == 0 ? 0 : any(r.af) % (span + (span != ~u128{0} ? 1 : 0));
      expect_address(r.af, r.first + off);
    } else if (kind == 2) {
      const CsvRow& r = rows[rng() % rows.size()];
      const u128 d = rng() % 3;
      const u128 top = low_ones<u128>(r.af == Family::inet ? 32 : 128);
      // d is 0, 1 or 2; the guards keep the stepped address between 0 and the family's top.
      if (r.first >= d) expect_address(r.af, r.first - d);
      if (top - r.last >= d) expect_address(r.af, r.last + d);
    } else {
      // An IPv4 address near some row, carried by a mapped or NAT64 address.
      const CsvRow& r = rows[rng() % (rows.size() / 2)];
      const u128 v4 = r.af == Family::inet ? r.first + rng() % 3 - 1 : any(Family::inet);
      const u128 base = pton(Family::inet6, rng() % 2 ? "::ffff:0:0" : "64:ff9b::");
      expect_address(Family::inet6, base | (v4 & 0xffffffff));
    }
    // The first failure ends the test rather than repeating across thousands of draws.
    if (::testing::Test::HasFailure()) return;
  }
}

// Small ranges across the edges of the rows: classed as their addresses are, one by one.
TEST(RegistryTable, RandomRangesAgainstTheirAddresses) {
  std::mt19937_64 rng(3636);
  const auto& rows = csv_rows();
  for (int i = 0; i < 3000; ++i) {
    const CsvRow& r = rows[rng() % rows.size()];
    const u128 edge = rng() % 2 ? r.first : r.last;
    const u128 top = low_ones<u128>(r.af == Family::inet ? 32 : 128);
    // back is capped at edge so first cannot go below 0, and the length is capped at top - first
    // so last cannot pass the family's top.
    const u128 back = std::min<u128>(edge, rng() % 40);
    const u128 first = edge - back;
    const u128 last = first + std::min<u128>(top - first, rng() % 80);
    SCOPED_TRACE(text(r.af, first) + "-" + text(r.af, last));
    const ClassOf c = classify(r.af, first, last);
    bool global = true, same = true;
    std::vector<std::string> met;
    const Expected head = reference(r.af, first);
    // The loop breaks at last rather than testing a <= last, which would never end when last is
    // the top of IPv6.
    for (u128 a = first;; ++a) {
      const Expected e = reference(r.af, a);
      global = global && e.global;
      // The range is one class only when every address shares the first address's row and class.
      same = same && e.row == head.row && e.cls == head.cls;
      // met collects each distinct row block reached, for comparison with the rows the classifier
      // reports.
      if (e.row != nullptr && std::find(met.begin(), met.end(), e.row->block) == met.end()) {
        met.push_back(e.row->block);
      }
      if (a == last) break;
    }
    EXPECT_EQ(c.global, global);
    EXPECT_EQ(c.mixed, !same);
    if (same) {
      EXPECT_EQ(c.name, head.cls);
      ASSERT_EQ(c.row == nullptr, head.row == nullptr);
      if (head.row != nullptr) {
        EXPECT_EQ(c.row->block, head.row->block);
      }
    } else {
      EXPECT_EQ(c.name, "mixed");
      EXPECT_EQ(c.row, nullptr);
      // Bit k of c.rows marks registry_rows()[k]. Both lists are sorted before comparing, since
      // their orders differ.
      std::vector<std::string> rows_of_c;
      for (std::size_t k = 0; k < registry_rows().size(); ++k) {
        if (c.rows >> k & 1) rows_of_c.emplace_back(registry_rows()[k].block);
      }
      std::sort(met.begin(), met.end());
      std::sort(rows_of_c.begin(), rows_of_c.end());
      EXPECT_EQ(rows_of_c, met);
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// @global and @non-global: each family covered exactly once, and each run's ends (and
// random addresses) as the rule answers them.
TEST(NamedSets, GlobalAndNonGlobalPartitionEachFamily) {
  const SetRanges g = named_set("@global");
  const SetRanges n = named_set("@non-global");
  // Merged and sorted by start, the runs of both sets must begin at 0, end at top, and each start
  // one past the previous end, so every address falls in exactly one set. An ASSERT here returns
  // from the lambda only.
  const auto tile = [](auto gv, auto nv, u128 top) {
    struct Run {
      u128 first, last;
    };
    std::vector<Run> all;
    for (const auto& r : gv) all.push_back({r.first, r.last});
    for (const auto& r : nv) all.push_back({r.first, r.last});
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().first, 0u);
    EXPECT_EQ(all.back().last, top);
    for (std::size_t i = 1; i < all.size(); ++i) {
      EXPECT_EQ(all[i].first, all[i - 1].last + 1) << i;  // no gap, no overlap
    }
  };
  tile(g.v4.view(), n.v4.view(), 0xffffffff);
  tile(g.v6.view(), n.v6.view(), ~u128{0});
  // A whole @global run is checked in one call, since a range is global only when all its
  // addresses are. For @non-global runs a range call would prove little, so their two ends are
  // checked one by one.
  for (const auto& r : g.v4) {
    EXPECT_TRUE(classify(Family::inet, r.first, r.last).global) << text(Family::inet, r.first);
  }
  for (const auto& r : n.v4) {
    EXPECT_FALSE(classify(Family::inet, r.first, r.first).global);
    EXPECT_FALSE(classify(Family::inet, r.last, r.last).global);
  }
  for (const auto& r : g.v6) {
    EXPECT_TRUE(classify(Family::inet6, r.first, r.last).global) << text(Family::inet6, r.first);
  }
  for (const auto& r : n.v6) {
    EXPECT_FALSE(classify(Family::inet6, r.first, r.first).global);
    EXPECT_FALSE(classify(Family::inet6, r.last, r.last).global);
  }
  // Random addresses: in @global exactly when the reference calls them global.
  std::mt19937_64 rng(6);
  const auto member = [](const auto& set, u128 a) {
    return std::any_of(set.begin(), set.end(),
                       [a](const auto& r) { return r.first <= a && a <= r.last; });
  };
  for (int i = 0; i < 20000; ++i) {
    const u128 a4 = rng() & 0xffffffff;
    EXPECT_EQ(member(g.v4, a4), reference(Family::inet, a4).global);
    // Half the draws are random 128 bits; an i % 4 of 1 or 2 puts the IPv4 draw in the mapped or
    // the NAT64 block.
    u128 a6 = u128{rng()} << 64 | rng();
    if (i % 4 == 1) a6 = pton(Family::inet6, "::ffff:0:0") | a4;
    if (i % 4 == 2) a6 = pton(Family::inet6, "64:ff9b::") | a4;
    EXPECT_EQ(member(g.v6, a6), reference(Family::inet6, a6).global) << text(Family::inet6, a6);
    // Exactly one of @global and @non-global must hold each address.
    EXPECT_NE(member(g.v6, a6), member(n.v6, a6));
  }
}

TEST(NamedSets, ListedSetsAreTheirBlocks) {
  const SetRanges d = named_set("@documentation");
  ASSERT_EQ(d.v4.size(), 3u);
  EXPECT_EQ(text(Family::inet, d.v4[1].first), "198.51.100.0");
  EXPECT_EQ(text(Family::inet, d.v4[1].last), "198.51.100.255");
  ASSERT_EQ(d.v6.size(), 2u);
  EXPECT_EQ(text(Family::inet6, d.v6[1].first), "3fff::");
  EXPECT_EQ(text(Family::inet6, d.v6[1].last), "3fff:fff:ffff:ffff:ffff:ffff:ffff:ffff");
  // @special: every live row, so 192.88.99.1 (terminated) is outside and .2 inside.
  const SetRanges s = named_set("@special");
  const auto member = [&](u128 a) {
    return std::any_of(s.v4.begin(), s.v4.end(),
                       [a](const Range4& r) { return r.first <= a && a <= r.last; });
  };
  EXPECT_FALSE(member(pton(Family::inet, "192.88.99.1")));
  EXPECT_TRUE(member(pton(Family::inet, "192.88.99.2")));
  EXPECT_TRUE(member(pton(Family::inet, "255.255.255.255")));
  EXPECT_FALSE(member(pton(Family::inet, "224.0.0.1")));
  // A bare "@", an unknown name, a different case and a trailing blank are each refused with
  // Failure.
  for (const char* word : {"@", "@nope", "@Global", "@global "}) {
    SCOPED_TRACE(word);
    EXPECT_THROW(named_set(word), Failure);
  }
}

}  // namespace
}  // namespace maskery::testing
