// diff, count and compare, against plain interval arithmetic: every list cut at every first
// address and every address after a last one, each elementary piece tested against every item
// of each list, and the pieces' sizes added in decimal strings. Random lists of both families
// built from a few shared anchors (the ends of the space, the halves of IPv6, /0), so that
// the lists overlap, touch, nest and cover whole spaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lists/list_compare.hpp"
#include "oracle.hpp"
#include "test_support.hpp"
#include "wide.hpp"

namespace maskery::testing {
namespace {

// Decimal strings, added digit by digit.
std::string add_decimal(const std::string& a, const std::string& b) {
  // The digits are added from the right with a carry and the result is reversed. For example, "95"
  // + "7": 5+7=12 gives 2, carry 1; 9+1=10 gives 0, carry 1; the carry gives 1; reversed, that is
  // "102".
  std::string out;
  int carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry != 0; ++i) {
    const int x = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
    const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    out.push_back(static_cast<char>('0' + (x + y + carry) % 10));
    carry = (x + y + carry) / 10;
  }
  while (out.size() > 1 && out.back() == '0') out.pop_back();
  std::reverse(out.begin(), out.end());
  return out;
}

// The addresses of [first, last]: last - first, and one.
template <class N>
std::string size_decimal(N first, N last) {
  // The one is added in decimal. For the whole 128-bit space, last - first is 2^128 - 1, and
  // adding one in u128 would wrap to 0.
  return add_decimal(plain_decimal(u128{last - first}), "1");
}

// A list of one family: its items as written, and as ranges.
template <class R>
struct PlainList {
  std::vector<R> items;
};

// Which of the lists hold each elementary piece of the space: the pieces start at 0, at
// every first address and after every last address (but the top).
template <class R>
struct Pieces {
  std::vector<R> piece;
  // in[k] has one flag per list, in the order the lists were given, for piece[k].
  std::vector<std::vector<bool>> in;  // in[k][list]
};

template <class R>
bool holds(const std::vector<R>& items, Num<R> a) {
  return std::any_of(items.begin(), items.end(),
                     [&](const R& r) { return r.first <= a && a <= r.last; });
}

template <class R>
Pieces<R> pieces_of(const std::vector<std::vector<R>>& lists) {
  using N = Num<R>;
  // The cut at 0 gives a piece for the addresses below every item.
  std::vector<N> cuts{0};
  for (const auto& l : lists) {
    for (const R& r : l) {
      cuts.push_back(r.first);
      // A last address at the top of the space makes no cut, since adding one would wrap to 0,
      // which is already a cut.
      if (r.last != static_cast<N>(~N{0})) cuts.push_back(r.last + 1);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  // Sorted and without duplicates, so every piece holds at least one address.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  Pieces<R> p;
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    // Each piece runs to just before the next cut, and the last one runs to the top. One 32-bit
    // list holding 10-20 gives the cuts 0, 10 and 21, so the pieces are 0-9, 10-20 and
    // 21-4294967295.
    const N last = k + 1 < cuts.size() ? cuts[k + 1] - 1 : static_cast<N>(~N{0});
    p.piece.push_back({cuts[k], last});
    std::vector<bool> in;
    // Every item's edges are cuts, so a piece lies wholly inside or wholly outside each item, and
    // testing its first address is enough.
    for (const auto& l : lists) in.push_back(holds(l, cuts[k]));
    p.in.push_back(in);
  }
  return p;
}

// The pieces for which want(in) holds, joined where they touch.
template <class R, class Want>
std::vector<R> select(const Pieces<R>& p, Want&& want) {
  std::vector<R> out;
  for (std::size_t k = 0; k < p.piece.size(); ++k) {
    if (!want(p.in[k])) continue;
    // Pieces are consecutive, so a chosen piece touches the range before it only when the piece
    // just before it was also chosen.
    if (!out.empty() && out.back().last + 1 == p.piece[k].first) {
      out.back().last = p.piece[k].last;
    } else {
      out.push_back(p.piece[k]);
    }
  }
  return out;
}

template <class R>
std::string addresses(const std::vector<R>& v) {
  // The sizes are summed in decimal, so even the whole IPv6 space, 2^128, is counted exactly.
  std::string s = "0";
  for (const R& r : v) s = add_decimal(s, size_decimal(r.first, r.last));
  return s;
}

// Each range as its largest aligned blocks, first to last, by the plain rule.
template <class R>
std::vector<std::string> plain_prefixes(const std::vector<R>& v) {
  using N = Num<R>;
  // Width is the bit count of the number type: 32 for IPv4, 128 for IPv6.
  constexpr unsigned width = sizeof(N) * 8;
  std::vector<std::string> out;
  for (const R& r : v) {
    N a = r.first;
    for (;;) {
      unsigned k = 0;
      // Grow the block while a stays aligned to it and it stays inside the range.
      while (k < width && (a & ((N{1} << k << 1) - 1)) == 0 &&
             N(r.last - a) >= static_cast<N>((N{1} << k << 1) - 1)) {
        ++k;
        // With all bits host bits, the block is /0, the whole space.
        if (k == width) break;
      }
      out.push_back(ntop(from_value(a)) + "/" + std::to_string(width - k));
      // The case k == width is taken apart because 1 << width would be undefined.
      const N size_less_one = k == width ? static_cast<N>(~N{0}) : static_cast<N>((N{1} << k) - 1);
      // The end is tested before a is advanced, so a block ending at the top of the space never
      // wraps a back to 0.
      if (N(r.last - a) == size_less_one) break;
      a += size_less_one + 1;
    }
  }
  return out;
}

template <class R>
std::vector<std::string> range_texts(const std::vector<R>& v) {
  std::vector<std::string> out;
  for (const R& r : v) out.push_back(ntop(from_value(r.first)) + "-" + ntop(from_value(r.last)));
  return out;
}

// Anchors that random items start from and end at: the ends of the space and a few points
// the lists share, so that their items overlap and touch.
template <class N>
std::vector<N> anchors(std::mt19937_64& rng) {
  constexpr unsigned width = sizeof(N) * 8;
  // The start of the space, its top, and its middle.
  std::vector<N> a{0, static_cast<N>(~N{0}), static_cast<N>(N{1} << (width - 1))};
  if constexpr (width == 128) {
    a.push_back(u128{1} << 64);
    a.push_back((u128{1} << 64) - 1);
    a.push_back(u128{0xffff} << 32);
  }
  // For IPv4, the cast keeps the low 32 bits of the random 128-bit value.
  for (int i = 0; i < 4; ++i) a.push_back(static_cast<N>(u128{rng()} << 64 | rng()));
  return a;
}

template <class R>
R random_item(std::mt19937_64& rng, const std::vector<Num<R>>& anchor, std::string& line) {
  using N = Num<R>;
  constexpr unsigned width = sizeof(N) * 8;
  const N base = anchor[rng() % anchor.size()];
  const auto jitter = [&]() -> N { return static_cast<N>(rng() % 64); };
  // Up to 63 either side of the anchor, wrapping at the ends, so that items meet or cross the
  // start and top of the space.
  N a = rng() % 2 ? static_cast<N>(base + jitter()) : static_cast<N>(base - jitter());
  switch (rng() % 4) {
    case 0:
      line = ntop(from_value(a));
      return {a, a};
    case 1:
    case 2: {
      // A prefix: mostly long, sometimes as wide as the whole space.
      const unsigned host = rng() % 8 == 0 ? static_cast<unsigned>(rng() % (width + 1))
                                           : static_cast<unsigned>(rng() % 9);
      const N size_less_one =
          host == width ? static_cast<N>(~N{0}) : static_cast<N>((N{1} << host) - 1);
      // The written line keeps a with its host bits set, while the item is the aligned block
      // holding a. The reader must therefore accept such a prefix as this block.
      const N first = a & static_cast<N>(~size_less_one);
      line = ntop(from_value(a)) + "/" + std::to_string(width - host);
      return {first, static_cast<N>(first | size_less_one)};
    }
    default: {
      N b = anchor[rng() % anchor.size()];
      if (rng() % 2) b = a + static_cast<N>(rng() % 300);
      // The swap keeps first <= last, even when a + offset wraps past the top or the other anchor
      // lies below a.
      if (b < a) std::swap(a, b);
      line = ntop(from_value(a)) + "-" + ntop(from_value(b));
      return {a, b};
    }
  }
}

// A random list file of both families: its text, and its items of each family.
struct RandomList {
  std::string text;
  std::vector<Range4> v4;
  std::vector<Range6> v6;
  // Every line of the text is counted, comments included, which the count command is expected to
  // report.
  std::size_t lines = 0;
};

RandomList random_list(std::mt19937_64& rng, const std::vector<std::uint32_t>& a4,
                       const std::vector<u128>& a6) {
  RandomList l;
  const std::size_t n = rng() % 12;
  for (std::size_t i = 0; i < n; ++i) {
    std::string line;
    if (rng() % 2) {
      l.v4.push_back(random_item<Range4>(rng, a4, line));
    } else {
      l.v6.push_back(random_item<Range6>(rng, a6, line));
    }
    // One item in six gets a comment line before it, which adds a line but no item.
    if (rng() % 6 == 0) {
      l.text += "# note\n";
      ++l.lines;
    }
    l.text += line + "\n";
    ++l.lines;
  }
  return l;
}

// The ranges of a diff's lines of one side, joined where they touch, after checking that
// every line comes after the one before it.
struct ParsedDiff {
  std::vector<std::string> minus, plus;  // the lines' texts after the side
  std::vector<Range4> minus4, plus4;
  std::vector<Range6> minus6, plus6;
  bool ordered = true;
};

// The parsed bytes are read most significant first into a number. IPv4 fills only the low 32 bits.
// A text inet_pton refuses fails the test and reads as 0.
u128 pton(const std::string& text, bool six) {
  unsigned char buf[16] = {};
  EXPECT_EQ(inet_pton(six ? AF_INET6 : AF_INET, text.c_str(), buf), 1) << text;
  u128 v = 0;
  for (unsigned i = 0; i < (six ? 16u : 4u); ++i) v = v << 8 | buf[i];
  return v;
}

ParsedDiff parse_diff(const std::string& out) {
  ParsedDiff d;
  std::istringstream in(out);
  std::string line;
  bool six_seen = false;
  u128 next = 0;  // the lowest first address the next line may have, in its family
  bool any = false;
  while (std::getline(in, line)) {
    const char side = line[0];
    const std::string body = line.substr(1);
    (side == '-' ? d.minus : d.plus).push_back(body);
    const auto slash = body.find('/');
    const auto dash = body.find('-');
    const bool six = body.find(':') != std::string::npos;
    // npos is the largest size_t, so the minimum finds whichever separator the line has.
    const std::string first_text = body.substr(0, std::min(slash, dash));
    const u128 first = pton(first_text, six);
    u128 last;
    if (slash != std::string::npos) {
      const unsigned len = static_cast<unsigned>(std::stoul(body.substr(slash + 1)));
      const unsigned width = six ? 128 : 32;
      // IPv6 /0 is taken apart because shifting a u128 by 128 bits is undefined. IPv4 /24 gives
      // first | (1 << 8) - 1, so the last address is first + 255.
      last = first | (len == 0 && six ? ~u128{0} : ((u128{1} << (width - len)) - 1));
    } else {
      last = pton(body.substr(dash + 1), six);
    }
    // Every IPv4 line must come before every IPv6 line, and the order starts over at the first
    // IPv6 line.
    if (six && !six_seen) {
      six_seen = true;
      any = false;
    }
    if (!six && six_seen) d.ordered = false;
    // A line that starts before the end of the one before it, overlapping it or out of order,
    // clears ordered. A line that just touches the one before it is still in order.
    if (any && first < next) d.ordered = false;
    any = true;
    next = last + 1;
    // Touching lines are joined, so that a side written as many prefixes can be compared with the
    // plain ranges.
    const auto put = [](auto& v, auto r) {
      if (!v.empty() && v.back().last + 1 == r.first) {
        v.back().last = r.last;
      } else {
        v.push_back(r);
      }
    };
    if (six) {
      put(side == '-' ? d.minus6 : d.plus6, Range6{first, last});
    } else {
      const Range4 r{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)};
      put(side == '-' ? d.minus4 : d.plus4, r);
    }
  }
  return d;
}

class ListCompareTest : public ::testing::Test {
 protected:
  // Each test writes its list files into its own temporary directory.
  TempDir tmp_{"list_compare"};
};

TEST(AddressCount, WritesEveryCountInFullDecimal) {
  struct Case {
    u128 low;
    std::uint64_t high;
    std::string want;
  };
  // high counts units of 2^128 on top of low: {0, 1} is 2^128, and {2^32, 1} is 2^128 + 2^32.
  const Case cases[] = {
      {0, 0, "0"},
      {1, 0, "1"},
      {u128{10'000'000'000'000'000'000u}, 0, "10000000000000000000"},
      {u128{1} << 64, 0, "18446744073709551616"},
      {~u128{0}, 0, "340282366920938463463374607431768211455"},
      {0, 1, "340282366920938463463374607431768211456"},
      {u128{1} << 32, 1, "340282366920938463463374607436063178752"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ((AddressCount{c.low, c.high}).decimal(), c.want);
  }
  // Random sums against decimal strings added digit by digit.
  std::mt19937_64 rng(38);
  for (int round = 0; round < 2000; ++round) {
    AddressCount c;
    std::string want = "0";
    const int terms = static_cast<int>(rng() % 6);
    for (int t = 0; t < terms; ++t) {
      // The high part is shifted by 0 to 64 bits, so sums reach past 2^64 and carry across.
      const u128 v = u128{rng()} << (rng() % 65) | rng();
      c.add(v);
      want = add_decimal(want, plain_decimal(v));
    }
    ASSERT_EQ(c.decimal(), want);
  }
}

// walk_pair's parts are the plain pieces of each kind, and count_common the pieces in both.
template <class R>
void check_walk(std::mt19937_64& rng) {
  using N = Num<R>;
  const std::vector<N> anchor = anchors<N>(rng);
  std::vector<R> a_items, b_items;
  std::string line;
  for (int i = static_cast<int>(rng() % 10); i > 0; --i)
    a_items.push_back(random_item<R>(rng, anchor, line));
  for (int i = static_cast<int>(rng() % 10); i > 0; --i)
    b_items.push_back(random_item<R>(rng, anchor, line));
  // a and b are the items joined into sorted, disjoint and non-touching ranges, and these are what
  // walk_pair is given.
  const Pieces<R> p = pieces_of<R>({a_items, b_items});
  const auto a = select(p, [](const auto& in) { return static_cast<bool>(in[0]); });
  const auto b = select(p, [](const auto& in) { return static_cast<bool>(in[1]); });
  std::vector<R> only_a, only_b, both;
  std::vector<R> order;
  // Each callback keeps its part in one vector and also in order, which records the order of every
  // part of every kind.
  const auto keep = [&](std::vector<R>& v) {
    return [&](const R& r) {
      v.push_back(r);
      order.push_back(r);
    };
  };
  walk_pair<R>(a, b, keep(only_a), keep(only_b), keep(both));
  EXPECT_EQ(range_texts(only_a),
            range_texts(select(p, [](const auto& in) { return in[0] && !in[1]; })));
  EXPECT_EQ(range_texts(only_b),
            range_texts(select(p, [](const auto& in) { return !in[0] && in[1]; })));
  // Both: the pieces are handed out as they are cut, so compare them joined.
  std::vector<R> joined;
  for (const R& r : both) {
    if (!joined.empty() && joined.back().last + 1 == r.first) {
      joined.back().last = r.last;
    } else {
      joined.push_back(r);
    }
  }
  EXPECT_EQ(range_texts(joined),
            range_texts(select(p, [](const auto& in) { return in[0] && in[1]; })));
  // The parts of all three kinds together are in rising order and never overlap.
  for (std::size_t k = 1; k < order.size(); ++k) EXPECT_LT(order[k - 1].last, order[k].first);
  EXPECT_EQ(count_common<R>(a, b).decimal(), addresses(joined));
  EXPECT_EQ(count_addresses<R>(a).decimal(), addresses(a));
}

TEST(WalkPair, PartsAreThePlainPiecesInOrder) {
  std::mt19937_64 rng(3838);
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    check_walk<Range4>(rng);
    check_walk<Range6>(rng);
  }
}

// What the plain pieces say of lists, per family.
struct Plain {
  Pieces<Range4> p4;
  Pieces<Range6> p6;
};
Plain plain_of(const std::vector<RandomList>& lists) {
  std::vector<std::vector<Range4>> v4;
  std::vector<std::vector<Range6>> v6;
  for (const auto& l : lists) {
    v4.push_back(l.v4);
    v6.push_back(l.v6);
  }
  return {pieces_of<Range4>(v4), pieces_of<Range6>(v6)};
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}
std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string x; std::getline(in, x);) out.push_back(x);
  return out;
}
template <class T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The same addresses written otherwise: each item's prefixes as single lines, backwards.
std::string rewritten(const RandomList& l) {
  // The addresses are the same but the lines are prefixes, in reverse order and mixed across the
  // families, so the diff must sort and join before comparing.
  std::vector<std::string> lines = joined(plain_prefixes(l.v4), plain_prefixes(l.v6));
  std::reverse(lines.begin(), lines.end());
  std::string text;
  for (const auto& x : lines) text += x + "\n";
  return text;
}

TEST_F(ListCompareTest, DiffIsThePlainDifferenceInAddressOrder) {
  std::mt19937_64 rng(2026121338);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const auto a4 = anchors<std::uint32_t>(rng);
    const auto a6 = anchors<u128>(rng);
    const RandomList a = random_list(rng, a4, a6);
    RandomList b = random_list(rng, a4, a6);
    // Now and then the same addresses, written otherwise.
    if (round % 4 == 0) {
      // The items are copied as well, so the plain pieces of both lists agree and only the text
      // differs.
      b = a;
      b.text = rewritten(a);
    }
    const std::string fa = tmp_.file("old", a.text), fb = tmp_.file("new", b.text);
    const Plain p = plain_of({a, b});
    // only(true) keeps what is in the old list alone (the minus side), and only(false) what is in
    // the new list alone.
    const auto only = [](bool first) {
      return [first](const auto& in) { return in[0] == first && in[1] != first; };
    };
    const auto minus4 = select(p.p4, only(true)), plus4 = select(p.p4, only(false));
    const auto minus6 = select(p.p6, only(true)), plus6 = select(p.p6, only(false));
    const bool same = minus4.empty() && plus4.empty() && minus6.empty() && plus6.empty();
    if (round % 4 == 0) {
      EXPECT_TRUE(same);
    }

    const Outcome prefixes = invoke({"diff", fa, fb});
    // The diff's status is 0 when the lists hold the same addresses and 1 otherwise.
    EXPECT_EQ(prefixes.status, same ? 0 : 1);
    EXPECT_EQ(prefixes.err, "");
    const ParsedDiff d = parse_diff(prefixes.out);
    EXPECT_TRUE(d.ordered) << prefixes.out;
    // The minus lines are the plain prefixes of the old-only ranges, IPv4 first, then IPv6.
    EXPECT_EQ(d.minus, joined(plain_prefixes(minus4), plain_prefixes(minus6)));
    EXPECT_EQ(d.plus, joined(plain_prefixes(plus4), plain_prefixes(plus6)));
    EXPECT_EQ(range_texts(d.minus4), range_texts(minus4));
    EXPECT_EQ(range_texts(d.plus6), range_texts(plus6));

    const Outcome ranges = invoke({"diff", "--ranges", fa, fb});
    EXPECT_EQ(ranges.status, same ? 0 : 1);
    const ParsedDiff r = parse_diff(ranges.out);
    EXPECT_TRUE(r.ordered) << ranges.out;
    EXPECT_EQ(r.minus, joined(range_texts(minus4), range_texts(minus6)));
    EXPECT_EQ(r.plus, joined(range_texts(plus4), range_texts(plus6)));

    EXPECT_EQ(invoke({"diff", "--quiet", fa, fb}), (Outcome{"", "", same ? 0 : 1}));
    // -q with the lists swapped gives the same status, since whether the difference is empty does
    // not depend on the order.
    EXPECT_EQ(invoke({"diff", "-q", fb, fa}), (Outcome{"", "", same ? 0 : 1}));
  }
}

TEST_F(ListCompareTest, CountsEachListAndTheirUnionExactly) {
  std::mt19937_64 rng(383838);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const auto a4 = anchors<std::uint32_t>(rng);
    const auto a6 = anchors<u128>(rng);
    std::vector<RandomList> lists(1 + rng() % 3);
    std::vector<std::string> words{"count"};
    for (std::size_t i = 0; i < lists.size(); ++i) {
      lists[i] = random_list(rng, a4, a6);
      words.push_back(tmp_.file("list" + std::to_string(i), lists[i].text));
    }
    const Outcome o = invoke(words);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows = lines_of(o.out);
    // A header, then an IPv4 row and an IPv6 row for each list and for the total.
    ASSERT_EQ(rows.size(), 1 + 2 * (lists.size() + 1));
    EXPECT_EQ(words_of(rows[0]), (std::vector<std::string>{"list", "lines", "family", "items",
                                                           "prefixes", "addresses"}));
    const auto expect_rows = [&](std::size_t at, const std::string& name, std::size_t lines,
                                 std::size_t items4, std::size_t items6,
                                 const std::vector<std::vector<Range4>>& v4,
                                 const std::vector<std::vector<Range6>>& v6) {
      const auto any = [](const auto& in) {
        return std::find(in.begin(), in.end(), true) != in.end();
      };
      const auto u4 = select(pieces_of<Range4>(v4), any);
      const auto u6 = select(pieces_of<Range6>(v6), any);
      EXPECT_EQ(words_of(rows[at]), (std::vector<std::string>{
                                        name, std::to_string(lines), "IPv4", std::to_string(items4),
                                        std::to_string(plain_prefixes(u4).size()), addresses(u4)}));
      EXPECT_EQ(
          words_of(rows[at + 1]),
          (std::vector<std::string>{name, std::to_string(lines), "IPv6", std::to_string(items6),
                                    std::to_string(plain_prefixes(u6).size()), addresses(u6)}));
    };
    std::size_t lines = 0, items4 = 0, items6 = 0;
    std::vector<std::vector<Range4>> all4;
    std::vector<std::vector<Range6>> all6;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      const RandomList& l = lists[i];
      // One list's union is its own items joined, so overlaps within a list are counted once.
      expect_rows(1 + 2 * i, words[i + 1], l.lines, l.v4.size(), l.v6.size(), {l.v4}, {l.v6});
      lines += l.lines;
      items4 += l.v4.size();
      items6 += l.v6.size();
      all4.push_back(l.v4);
      all6.push_back(l.v6);
    }
    expect_rows(1 + 2 * lists.size(), "total", lines, items4, items6, all4, all6);
  }
}

TEST_F(ListCompareTest, ComparesEveryPairInArgumentOrder) {
  std::mt19937_64 rng(38383838);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const auto a4 = anchors<std::uint32_t>(rng);
    const auto a6 = anchors<u128>(rng);
    std::vector<RandomList> lists(2 + rng() % 3);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      lists[i] = random_list(rng, a4, a6);
      names.push_back(tmp_.file("l" + std::to_string(i), lists[i].text));
    }
    std::vector<std::string> text_words{"compare"}, csv_words{"compare", "--csv", "--header"};
    for (const auto& n : names) {
      text_words.push_back(n);
      csv_words.push_back(n);
    }
    const Outcome text = invoke(text_words);
    const Outcome csv = invoke(csv_words);
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto text_rows = lines_of(text.out);
    const auto csv_rows = lines_of(csv.out);
    // Every pair once: 4 lists give 6 pairs. The text has two rows per pair and a header; the CSV
    // has one row per pair and its header.
    const std::size_t pairs = lists.size() * (lists.size() - 1) / 2;
    ASSERT_EQ(text_rows.size(), 1 + 2 * pairs);
    ASSERT_EQ(csv_rows.size(), 1 + pairs);
    EXPECT_EQ(csv_rows[0], "name1,name2,entries1,entries2,ips1,ips2,combined_ips,common_ips");
    std::size_t row = 0;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      for (std::size_t j = i + 1; j < lists.size(); ++j, ++row) {
        const Plain p = plain_of({lists[i], lists[j]});
        std::string ips1 = "0", ips2 = "0", common = "0", combined = "0";
        for (const bool six : {false, true}) {
          const auto count = [&](auto want) {
            return six ? addresses(select(p.p6, want)) : addresses(select(p.p4, want));
          };
          const std::string n1 = count([](const auto& in) { return static_cast<bool>(in[0]); });
          const std::string n2 = count([](const auto& in) { return static_cast<bool>(in[1]); });
          const std::string both = count([](const auto& in) { return in[0] && in[1]; });
          const std::string only1 = count([](const auto& in) { return in[0] && !in[1]; });
          const std::string only2 = count([](const auto& in) { return !in[0] && in[1]; });
          const std::string either = count([](const auto& in) { return in[0] || in[1]; });
          EXPECT_EQ(words_of(text_rows[1 + 2 * row + (six ? 1 : 0)]),
                    (std::vector<std::string>{names[i], names[j], six ? "IPv6" : "IPv4", n1, n2,
                                              both, only1, only2, either}));
          ips1 = add_decimal(ips1, n1);
          ips2 = add_decimal(ips2, n2);
          common = add_decimal(common, both);
          combined = add_decimal(combined, either);
        }
        // The entries columns count items of both families. The ips columns add both families, and
        // combined comes before common.
        EXPECT_EQ(csv_rows[1 + row], names[i] + "," + names[j] + "," +
                                         std::to_string(lists[i].v4.size() + lists[i].v6.size()) +
                                         "," +
                                         std::to_string(lists[j].v4.size() + lists[j].v6.size()) +
                                         "," + ips1 + "," + ips2 + "," + combined + "," + common);
      }
    }
  }
}

TEST_F(ListCompareTest, WholeSpacesHolesAndCountsAtTwoToThe128) {
  const std::string all = tmp_.file("all", "0.0.0.0/0\n::/0\n");
  const std::string halves = tmp_.file("halves", "::/1\n8000::/1\n0.0.0.0/1\n128.0.0.0/1\n");
  const std::string holes = tmp_.file("holes",
                                      "0.0.0.0-9.255.255.255\n10.0.0.1-255.255.255.255\n::-ffff:"
                                      "ffff:ffff:ffff:ffff:ffff:ffff:fffe\n");
  const std::string none = tmp_.file("none", "# nothing\n");
  struct Case {
    std::vector<std::string> words;
    Outcome want;
  };
  // 2^128, the number of IPv6 addresses.
  const std::string top = "340282366920938463463374607431768211456";
  const Case cases[] = {
      {{"diff", all, halves}, ok("")},
      {{"diff", all, holes},
       {"-10.0.0.0/32\n-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128\n", "", 1}},
      {{"diff", holes, all},
       {"+10.0.0.0/32\n+ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128\n", "", 1}},
      {{"diff", "--ranges", none, all},
       {"+0.0.0.0-255.255.255.255\n+::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n", "", 1}},
      {{"--json", "diff", "--ranges", all, holes},
       {"{\"side\":\"-\",\"first\":\"10.0.0.0\",\"last\":\"10.0.0.0\"}\n"
        "{\"side\":\"-\",\"first\":\"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\",\"last\":"
        "\"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\"}\n",
        "", 1}},
      {{"--json", "diff", none, halves},
       {"{\"side\":\"+\",\"prefix\":\"0.0.0.0/0\"}\n{\"side\":\"+\",\"prefix\":\"::/0\"}\n", "",
        1}},
      {{"count", all},
       ok(std::string("list") + std::string(all.size() - 4, ' ') +
          "  lines  family  items  prefixes                                addresses\n" + all +
          "      2  IPv4        1         1                               4294967296\n" + all +
          "      2  IPv6        1         1  " + top + "\n" + "total" +
          std::string(all.size() - 5, ' ') +
          "      2  IPv4        1         1                               4294967296\n" + "total" +
          std::string(all.size() - 5, ' ') + "      2  IPv6        1         1  " + top + "\n")},
      {{"compare", "--csv", all, halves, holes},
       ok(all + "," + halves + ",2,4," + add_decimal(top, "4294967296") + "," +
          add_decimal(top, "4294967296") + "," + add_decimal(top, "4294967296") + "," +
          add_decimal(top, "4294967296") + "\n" + all + "," + holes + ",2,3," +
          add_decimal(top, "4294967296") + "," + add_decimal(top, "4294967294") + "," +
          add_decimal(top, "4294967296") + "," + add_decimal(top, "4294967294") + "\n" + halves +
          "," + holes + ",4,3," + add_decimal(top, "4294967296") + "," +
          add_decimal(top, "4294967294") + "," + add_decimal(top, "4294967296") + "," +
          add_decimal(top, "4294967294") + "\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(invoke(c.words), c.want);
  }
}

TEST_F(ListCompareTest, WrongWordsAndBadLines) {
  const std::string a = tmp_.file("a", "10.0.0.0/8\n");
  // Only the second line is bad.
  const std::string bad = tmp_.file("bad", "10.0.0.1\nbogus\n10.0.0.2\n");
  const std::string bad_err = "maskery: " + bad + ":2: not an address, prefix or range: bogus\n";
  struct Case {
    std::vector<std::string> words;
    Outcome want;
  };
  const Case cases[] = {
      {{"diff"}, {"", "maskery: must specify two lists\n", 2}},
      {{"diff", a}, {"", "maskery: must specify two lists\n", 2}},
      {{"diff", a, a, "c"}, {"", "maskery: one list too many: c\n", 2}},
      {{"diff", "--bogus", a, a}, {"", "maskery: invalid option: --bogus\n", 2}},
      {{"diff", a, bad}, {"", bad_err, 2}},
      {{"diff", "--skip-bad", a, bad},
       {"-10.0.0.0/32\n-10.0.0.3/32\n-10.0.0.4/30\n-10.0.0.8/29\n-10.0.0.16/28\n-10.0.0.32/27\n"
        "-10.0.0.64/26\n-10.0.0.128/25\n-10.0.1.0/24\n-10.0.2.0/23\n-10.0.4.0/22\n-10.0.8.0/21\n"
        "-10.0.16.0/20\n-10.0.32.0/19\n-10.0.64.0/18\n-10.0.128.0/17\n-10.1.0.0/16\n"
        "-10.2.0.0/15\n-10.4.0.0/14\n-10.8.0.0/13\n-10.16.0.0/12\n-10.32.0.0/11\n"
        "-10.64.0.0/10\n-10.128.0.0/9\n",
        bad_err, 1}},
      {{"count", bad}, {"", bad_err, 1}},
      {{"compare", a}, {"", "maskery: must specify two lists\n", 1}},
      {{"compare", "--header", a, a}, {"", "maskery: --header needs --csv\n", 1}},
      {{"--json", "compare", "--csv", a, a},
       {"", "maskery: --csv and --json cannot be used together\n", 1}},
      {{"compare", "--csv", a, bad}, {"", bad_err, 1}},
      {{"compare", "--csv", "--skip-bad", a, bad},
       {a + "," + bad + ",1,2,16777216,2,16777216,2\n", bad_err, 0}},
      {{"diff", "@documentation", "@documentation"}, ok("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(invoke(c.words), c.want);
  }
}

}  // namespace
}  // namespace maskery::testing
