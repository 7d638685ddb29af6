// Fewer prefixes at the least cost: checked against a plain search over every prefix of a
// small space, on random lists of both families, and on a list whose cost is not convex in
// the number of prefixes.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "lists/reduce.hpp"
#include "test_support.hpp"

namespace maskery::testing {
namespace {

// The plain reference: the least addresses added by at most k prefixes inside the block of
// 2^bits addresses at offset, over the whole binary tree of the space (no node skipped).
struct Plain {
  std::set<unsigned> in;  // addresses of the list, as offsets
  std::map<std::tuple<unsigned, unsigned, unsigned>, unsigned> memo;

  unsigned held(unsigned offset, unsigned bits) const {
    return static_cast<unsigned>(
        std::distance(in.lower_bound(offset), in.lower_bound(offset + (1u << bits))));
  }
  unsigned best(unsigned offset, unsigned bits, unsigned k) {
    const unsigned h = held(offset, bits);
    if (h == 0) return 0;
    if (k == 0) return ~0u;
    const auto key = std::make_tuple(offset, bits, k);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    unsigned b = (1u << bits) - h;
    if (bits > 0) {
      const unsigned half = 1u << (bits - 1);
      for (unsigned i = 0; i <= k; ++i) {
        const unsigned l = best(offset, bits - 1, i), r = best(offset + half, bits - 1, k - i);
        if (l != ~0u && r != ~0u) b = std::min(b, l + r);
      }
    }
    return memo[key] = b;
  }
};

template <class R>
SortedRanges<R> fold(std::vector<R> v) {
  std::sort(v.begin(), v.end(), [](const R& a, const R& b) { return a.first < b.first; });
  std::vector<R> out;
  for (const R& r : v) {
    if (!out.empty() && joins(out.back(), r)) {
      out.back().last = std::max(out.back().last, r.last);
    } else {
      out.push_back(r);
    }
  }
  return SortedRanges<R>::adopt(out);
}

template <class R>
std::size_t prefix_count(const SortedRanges<R>& s) {
  std::size_t n = 0;
  for (const R& r : s) prefixes_of(r, [&](Num<R>, unsigned) { ++n; });
  return n;
}

// Every offset of the list is in the result; the result's size less the list's is the cost.
template <class R>
void check(const std::set<unsigned>& in, Num<R> base, const Reduction<R>& got, unsigned cost,
           std::size_t limit) {
  EXPECT_EQ(got.added, cost);
  EXPECT_LE(got.after, limit);
  EXPECT_EQ(got.after, prefix_count(got.result));
  u128 size = 0;
  for (const R& r : got.result) size += u128{r.last - r.first} + 1;
  EXPECT_EQ(size, u128{in.size()} + cost);
  for (const unsigned a : in) {
    const Num<R> v = base + a;
    EXPECT_TRUE(std::any_of(got.result.begin(), got.result.end(),
                            [&](const R& r) { return r.first <= v && v <= r.last; }));
  }
}

TEST(Reduce, NotConvexInTheNumberOfPrefixes) {
  // In a space of 64 addresses, the best cover of these with four prefixes adds 12.
  const std::set<unsigned> in = {7, 8, 16, 28, 30, 31, 48};
  std::vector<Range4> v;
  for (const unsigned a : in) v.push_back({a, a});
  const SortedRanges<Range4> set = fold(v);
  Plain plain{in, {}};
  EXPECT_EQ(plain.best(0, 6, 4), 12u);
  EXPECT_EQ(reduce(set.view(), 4).added, 12u);
  for (unsigned k = 1; k <= 9; ++k) {
    SCOPED_TRACE(k);
    check(in, std::uint32_t{0}, reduce(set.view(), k), plain.best(0, 6, k), k);
  }
}

// Random lists in a space of 2^bits at a random place of either family, every limit.
TEST(Reduce, AgreesWithThePlainSearchOnRandomLists) {
  std::mt19937_64 g(20261213);
  for (int round = 0; round < 400; ++round) {
    const unsigned bits = 3 + static_cast<unsigned>(g() % 5);  // 8 to 128 addresses
    std::set<unsigned> in;
    const unsigned items = 1 + static_cast<unsigned>(g() % 8);
    for (unsigned i = 0; i < items; ++i) {
      const unsigned first = static_cast<unsigned>(g() % (1u << bits));
      const unsigned len = static_cast<unsigned>(g() % 4) == 0 ? static_cast<unsigned>(g() % 9) : 1;
      for (unsigned a = first; a < std::min(first + len, 1u << bits); ++a) in.insert(a);
    }
    if (in.empty()) continue;
    Plain plain{in, {}};
    const bool v6 = g() % 2 == 0;
    SCOPED_TRACE(::testing::Message() << "round " << round << (v6 ? " inet6" : " inet"));
    for (std::size_t limit = 1; limit <= in.size() + 1; ++limit) {
      SCOPED_TRACE(limit);
      const unsigned cost = plain.best(0, bits, static_cast<unsigned>(limit));
      if (v6) {
        const u128 base = (u128{0x20010db8} << 96) | (u128{g()} << 16 >> bits << bits);
        std::vector<Range6> v;
        for (const unsigned a : in) v.push_back({base + a, base + a});
        const SortedRanges<Range6> set = fold(v);
        check(in, base, reduce(set.view(), limit), cost, limit);
      } else {
        const std::uint32_t base = static_cast<std::uint32_t>(g()) >> bits << bits;
        std::vector<Range4> v;
        for (const unsigned a : in) v.push_back({base + a, base + a});
        const SortedRanges<Range4> set = fold(v);
        check(in, base, reduce(set.view(), limit), cost, limit);
      }
    }
  }
}

TEST(Reduce, WholeSpacesAndNothing) {
  // The whole space is one prefix; nothing stays nothing.
  const std::vector<Range4> whole4{{0, 0xffffffffu}};
  const auto all4 = SortedRanges<Range4>::adopt(whole4);
  auto r4 = reduce(all4.view(), 1);
  EXPECT_EQ(r4.after, 1u);
  EXPECT_EQ(r4.added, 0u);
  const std::vector<Range6> whole6{{0, ~u128{0}}};
  const auto all6 = SortedRanges<Range6>::adopt(whole6);
  auto r6 = reduce(all6.view(), 3);
  EXPECT_EQ(r6.after, 1u);
  EXPECT_EQ(r6.added, u128{0});
  EXPECT_EQ(reduce(SortedRanges<Range4>().view(), 5).after, 0u);
  // ::1 and the top address of IPv6 with one prefix: ::/0, all but two added.
  const std::vector<Range6> two{{1, 1}, {~u128{0}, ~u128{0}}};
  const auto ends = SortedRanges<Range6>::adopt(two);
  auto e = reduce(ends.view(), 1);
  EXPECT_EQ(e.after, 1u);
  EXPECT_EQ(e.added, ~u128{0} - 1);  // 2^128 - 2
  ASSERT_EQ(e.result.size(), 1u);
  EXPECT_EQ(e.result[0].first, u128{0});
  EXPECT_EQ(e.result[0].last, ~u128{0});
}

}  // namespace
}  // namespace maskery::testing

namespace maskery::testing {
namespace {

// merge --reduce N: the list as merge gives it, then at most N prefixes a family, with what it
// cost on standard error; the exceptions and --common first; errors name the word.
TEST(ReduceMode, MergeReducesEachFamilyAndSaysWhatItCost) {
  TempDir dir("reduce");
  const std::string list = dir.file("list",
                                    "10.0.0.7\n10.0.0.8\n10.0.0.16\n10.0.0.28\n10.0.0.30\n"
                                    "10.0.0.31\n10.0.0.48\n2001:db8::1\n2001:db8::3\n");
  const struct {
    std::vector<std::string> words;
    Outcome want;
  } rows[] = {
      {{"merge", "--reduce", "4", list},
       {"10.0.0.7/32\n10.0.0.8/32\n10.0.0.16/28\n10.0.0.48/32\n2001:db8::1/128\n"
        "2001:db8::3/128\n",
        "maskery: reduced IPv4 from 6 to 4 prefixes, 12 addresses added\n"
        "maskery: reduced IPv6 from 2 to 2 prefixes, 0 addresses added\n",
        0}},
      {{"merge", "--reduce=1", list},
       {"10.0.0.0/26\n2001:db8::/126\n",
        "maskery: reduced IPv4 from 6 to 1 prefixes, 57 addresses added\n"
        "maskery: reduced IPv6 from 2 to 1 prefixes, 2 addresses added\n",
        0}},
      // The exceptions leave first: what is reduced is what merge would write.
      {{"merge", "--reduce", "1", "--except", dir.file("x", "10.0.0.0/27\n::/0\n"), list},
       {"10.0.0.48/32\n", "maskery: reduced IPv4 from 1 to 1 prefixes, 0 addresses added\n", 0}},
      {{"--json", "merge", "--ranges", "--reduce", "2", dir.file("a", "10.0.0.0\n10.0.2.0\n")},
       {"{\"ranges\":[{\"first\":\"10.0.0.0\",\"last\":\"10.0.0.0\"},{\"first\":\"10.0.2.0\","
        "\"last\":\"10.0.2.0\"}]}\n",
        "maskery: reduced IPv4 from 2 to 2 prefixes, 0 addresses added\n", 0}},
      // Thousands are grouped: 0.0.0.1 and 255.255.255.255 as one prefix.
      {{"merge", "--reduce", "1", dir.file("b", "0.0.0.1\n255.255.255.255\n")},
       {"0.0.0.0/0\n",
        "maskery: reduced IPv4 from 2 to 1 prefixes, 4,294,967,294 addresses added\n", 0}},
      {{"merge", "--reduce", "0", list}, named_error("invalid --reduce count: 0")},
      {{"merge", "--reduce", "-1", list}, named_error("invalid --reduce count: -1")},
      {{"merge", "--reduce", "1x", list}, named_error("invalid --reduce count: 1x")},
      {{"merge", list, "--reduce"}, named_error("option --reduce needs a number")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.words[1] + " " + row.words[2]);
    EXPECT_EQ(invoke(row.words), row.want);
  }
}

}  // namespace
}  // namespace maskery::testing
