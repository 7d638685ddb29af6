/*
 * Turns a word @NAME into the addresses of that set, one sorted union per family. The name is
 * looked up in set_names, and the set's ranges are gathered. @global and @non-global take the
 * reach runs of that kind, @special takes every live registry row, and any other name takes the
 * named blocks whose set number matches. Each family is then sorted and joined into SortedRanges.
 */
#include "lists/named_sets.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/address_class.hpp"
#include "core/failure.hpp"
#include "core/messages.hpp"
#include "core/untrusted.hpp"
#include "lists/fold.hpp"

namespace maskery {

namespace {

// Sorted ranges joined where they overlap or touch: the one form of a union.
template <class R>
SortedRanges<R> joined(std::vector<R> v) {
  // Sorting by first alone is enough for Fold, which is given ranges in ascending start order and
  // joins overlapping or touching ones.
  std::sort(v.begin(), v.end(), [](const R& a, const R& b) { return a.first < b.first; });
  std::vector<R> out;
  Fold<R> fold;
  const auto put = [&out](const R& r) { out.push_back(r); };
  for (const R& r : v) fold.add(r, put);
  fold.finish(put);
  return SortedRanges<R>::adopt(out);
}

// Blocks of both families gathered as ranges.
struct Gathered {
  std::vector<Range4> v4;
  std::vector<Range6> v6;
  void add(Family af, u128 first, unsigned length) {
    if (af == Family::inet) {
      const auto f = static_cast<std::uint32_t>(first);
      v4.push_back({f, f | low_ones<std::uint32_t>(32 - length)});
    } else {
      v6.push_back({first, first | low_ones<u128>(128 - length)});
    }
  }
  SetRanges take() { return {joined(std::move(v4)), joined(std::move(v6))}; }
};

[[noreturn]] void no_such_set(std::string_view word) {
  // A bare "@" gets the missing-name message and any other word the unknown-set one. Both are
  // followed by every known name written with its "@".
  std::string text(word.size() == 1 ? msg::missing_set_name : msg::unknown_set);
  text.append(shown(word)).append(msg::known_sets);
  bool first = true;
  for (const std::string_view name : set_names()) {
    text.append(first ? "@" : ", @").append(name);
    first = false;
  }
  fail(std::move(text));
}

}  // namespace

SetRanges named_set(std::string_view word) {
  const std::string_view name = word.substr(1);
  const auto names = set_names();
  const auto at = std::find(names.begin(), names.end(), name);
  // A bare "@" is refused by its size even if the empty name were found.
  if (word.size() < 2 || at == names.end()) no_such_set(word);
  // The name's place in set_names is the set number that named blocks carry.
  const auto set = static_cast<unsigned>(at - names.begin());
  Gathered g;
  if (name == "global" || name == "non-global") {
    const bool global = name == "global";
    for (const ReachRun& r : reach_runs(Family::inet)) {
      if (r.global == global) {
        g.v4.push_back({static_cast<std::uint32_t>(r.first), static_cast<std::uint32_t>(r.last)});
      }
    }
    for (const ReachRun& r : reach_runs(Family::inet6)) {
      if (r.global == global) g.v6.push_back({r.first, r.last});
    }
  } else if (name == "special") {
    for (const RegistryRow& r : registry_rows()) {
      if (r.live) g.add(r.af, r.first, r.length);
    }
  } else {
    for (const NamedBlock& b : named_blocks()) {
      if (b.set == set) g.add(b.af, b.first, b.length);
    }
  }
  return g.take();
}

}  // namespace maskery
