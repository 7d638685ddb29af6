// Fewer prefixes at the least cost.
//
// Takes: a union of one family (SortedRanges: sorted, apart, maximal) and a limit, at least 1.
// Gives: at most limit prefixes, sorted and apart, that hold every address of the union, with
//   as few other addresses as can be (an exact optimum), and of those the fewest prefixes.
// Keeps: no prefix given is inside another, and no two are halves of one (they would be one).
//
// Why exact and how: the union's own prefixes are the leaves of a binary tree of prefixes in
// which every inner node is where two of them part (at most one node for each bit of the
// width on any path, so the recursion is no deeper than the width). A prefix worth giving is
// one of these nodes: a longer one between two nodes holds the same leaves and adds fewer
// addresses than one higher up. For a node, cost[k] is the least number of addresses added
// by at most k prefixes inside it: one prefix, the node itself, adds its size less the
// addresses it holds; otherwise its two sides share the k, the min-plus sum of their costs.
// Each node keeps k up to the smaller of its leaves and the limit, so the work is
// O(leaves x limit) and the tables O(leaves x min(width, log limit)) in all. A sweep over a
// price per prefix is not exact here: the cost is not convex in k.
//
// The plain reference (tests): every way of covering a small list, by brute force.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "lists/fold.hpp"
#include "lists/ranges.hpp"

namespace maskery {

template <class R>
struct Reduction {
  // Addresses added: IPv4's fit in 64 bits; IPv6's are below 2^128 (at least one address
  // of any node is in the union).
  using Cost = std::conditional_t<std::is_same_v<Num<R>, u128>, u128, std::uint64_t>;
  SortedRanges<R> result;  // the prefixes, as ranges, folded into a union
  std::size_t before = 0;  // prefixes of the union given
  std::size_t after = 0;   // prefixes in the result
  Cost added = 0;          // addresses in the result that the union does not hold
};

namespace reduce_detail {

template <class R>
class Reducer {
 public:
  using N = Num<R>;
  using Cost = typename Reduction<R>::Cost;
  static constexpr unsigned kBits = kWidth<R>;

  Reducer(std::span<const R> set, std::size_t limit) : limit_(limit) {
    for (const R& r : set) prefixes_of(r, [&](N a, unsigned len) { leaves_.push_back({a, len}); });
  }

  Reduction<R> run() {
    Reduction<R> out;
    out.before = leaves_.size();
    if (leaves_.empty()) return out;
    nodes_.reserve(2 * leaves_.size());
    const std::uint32_t root = build(0, leaves_.size());
    const Node& top = nodes_[root];
    // The least cost with at most limit prefixes, reached with the fewest.
    std::size_t k = top.cap;
    const Cost best = cost(root, k);
    while (k > 1 && cost(root, k - 1) == best) --k;
    out.added = best;
    std::vector<R> chosen;
    collect(root, k, chosen);
    out.after = chosen.size();
    // Sorted and apart as prefixes; neighbours that touch are one range of the union.
    std::vector<R> folded;
    Fold<R> fold;
    const auto put = [&folded](const R& r) { folded.push_back(r); };
    for (const R& r : chosen) fold.add(r, put);
    fold.finish(put);
    out.result = SortedRanges<R>::adopt(folded);
    return out;
  }

 private:
  struct Leaf {
    N first;
    unsigned len;
  };
  struct Node {
    N first;
    unsigned len;
    Cost held;               // addresses of the union inside
    std::uint32_t left = 0;  // children, for an inner node
    std::uint32_t right = 0;
    bool leaf = false;
    std::size_t cap = 1;    // cost[1..cap] kept; more prefixes than cap add nothing more
    std::size_t table = 0;  // where cost[1] is in tables_
  };

  static N size_less_one(unsigned len) noexcept { return low_ones<N>(kBits - len); }
  // The addresses of a prefix less those of the union it holds; held >= 1, so the result
  // is below 2^width even for the whole space.
  static Cost spare(unsigned len, Cost held) noexcept {
    return static_cast<Cost>(size_less_one(len)) - (held - 1);
  }

  // The node of leaves [lo, hi): a leaf, or where they part and its two sides.
  std::uint32_t build(std::size_t lo, std::size_t hi) {
    if (hi - lo == 1) {
      const Leaf& l = leaves_[lo];
      nodes_.push_back(
          Node{l.first, l.len, static_cast<Cost>(size_less_one(l.len)) + 1, 0, 0, true, 1, 0});
      return static_cast<std::uint32_t>(nodes_.size() - 1);
    }
    const N a = leaves_[lo].first, b = leaves_[hi - 1].first;
    const unsigned common = leading_common(a, b);  // below both lengths: the leaves are apart
    const N bit = N{1} << (kBits - 1 - common);
    // The first leaf on the side where that bit is one.
    const auto mid = static_cast<std::size_t>(
        std::partition_point(leaves_.begin() + static_cast<std::ptrdiff_t>(lo),
                             leaves_.begin() + static_cast<std::ptrdiff_t>(hi),
                             [&](const Leaf& l) { return (l.first & bit) == 0; }) -
        leaves_.begin());
    const std::uint32_t left = build(lo, mid);
    const std::uint32_t right = build(mid, hi);
    Node n{a & ~size_less_one(common),
           common,
           nodes_[left].held + nodes_[right].held,
           left,
           right,
           false,
           0,
           0};
    n.cap = std::min(hi - lo, limit_);
    n.table = tables_.size();
    tables_.resize(tables_.size() + n.cap, std::numeric_limits<Cost>::max());
    Cost* const cost_k = tables_.data() + n.table - 1;  // cost_k[k], k from 1
    const std::size_t cap_left = nodes_[left].cap, cap_right = nodes_[right].cap;
    // Both sides: i prefixes on the left, j on the right.
    for (std::size_t i = 1; i <= cap_left && i < n.cap; ++i) {
      const Cost ci = cost(left, i);
      const std::size_t j_end = std::min(cap_right, n.cap - i);
      for (std::size_t j = 1; j <= j_end; ++j) {
        const Cost c = ci + cost(right, j);
        if (c < cost_k[i + j]) cost_k[i + j] = c;
      }
    }
    // One prefix: the node itself. At most k: never worse with more.
    const Cost whole = spare(common, n.held);
    for (std::size_t k = 1; k <= n.cap; ++k) {
      cost_k[k] = std::min(cost_k[k], k == 1 ? whole : std::min(whole, cost_k[k - 1]));
    }
    nodes_.push_back(n);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  // The least cost inside node v with at most k prefixes.
  Cost cost(std::uint32_t v, std::size_t k) const noexcept {
    const Node& n = nodes_[v];
    if (n.leaf) return 0;
    return tables_[n.table + std::min(k, n.cap) - 1];
  }

  // The prefixes of a least-cost cover of node v with at most k, in address order.
  void collect(std::uint32_t v, std::size_t k, std::vector<R>& out) const {
    const Node& n = nodes_[v];
    const Cost target = cost(v, k);
    if (n.leaf || target == spare(n.len, n.held)) {
      out.push_back(R{n.first, n.first + size_less_one(n.len)});
      return;
    }
    // The sides' shares of k that give the cost: the fewest on the left that reach it.
    const std::size_t cap_left = nodes_[n.left].cap, cap_right = nodes_[n.right].cap;
    const std::size_t kk = std::min(k, n.cap);
    for (std::size_t i = 1; i <= cap_left && i < kk; ++i) {
      const std::size_t j = std::min(kk - i, cap_right);
      if (cost(n.left, i) + cost(n.right, j) == target) {
        collect(n.left, i, out);
        collect(n.right, j, out);
        return;
      }
    }
  }

  static unsigned leading_common(N a, N b) noexcept {
    const N x = a ^ b;
    if constexpr (std::is_same_v<N, u128>) {
      const auto hi = static_cast<std::uint64_t>(x >> 64);
      return hi != 0 ? static_cast<unsigned>(std::countl_zero(hi))
                     : 64 + static_cast<unsigned>(std::countl_zero(static_cast<std::uint64_t>(x)));
    } else {
      return static_cast<unsigned>(std::countl_zero(x));
    }
  }

  std::size_t limit_;
  std::vector<Leaf> leaves_;
  std::vector<Node> nodes_;
  std::vector<Cost> tables_;
};

}  // namespace reduce_detail

// See the head of this file. limit must be at least 1.
template <class R>
Reduction<R> reduce(std::span<const R> set, std::size_t limit) {
  return reduce_detail::Reducer<R>(set, limit).run();
}

}  // namespace maskery
