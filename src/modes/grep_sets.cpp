/*
 * Builds the networks that grep and contains search from a NETWORKS word and --in lists, either as
 * one sorted union per family or as the items kept apart in the order given. union_of and items_of
 * read the word only when it is not empty or no list is named, and then read each list in turn.
 * holds_item then answers against a Union from union_of. When any list read reports halves,
 * union_of sorts four sets as parallel tasks and joins each family's two sorted unions.
 */
#include "modes/grep_sets.hpp"

#include <cstddef>
#include <limits>

#include "lists/lookup.hpp"
#include "lists/named_sets.hpp"
#include "lists/threads.hpp"

namespace maskery {

namespace {

// The items of a NETWORKS word: comma-separated, either family.
template <class F>
void word_items(std::string_view networks, F&& f) {
  // Each pass takes the piece before the next comma. A word with no comma, even an empty one, is a
  // single piece, and "a,,b" hands on an empty middle piece.
  for (;;) {
    const std::size_t comma = networks.find(',');
    const std::string_view piece = networks.substr(0, comma);
    // A named-set word gives all of its items; any other piece is parsed as exactly one item.
    if (is_set_word(piece)) {
      for_each_set_item(piece, f);
    } else {
      f(parse_word(piece));
    }
    if (comma == std::string_view::npos) return;
    networks.remove_prefix(comma + 1);
  }
}

}  // namespace

Union union_of(std::string_view networks, const std::vector<std::string_view>& lists,
               const ListForm& form, SkippedLines* skipped) {
  ListSets sets, second;
  if (!networks.empty() || lists.empty()) {
    word_items(networks, [&](const Item& item) {
      if (item.kind == Item::Kind::inet) sets.v4.add(item.r4);
      if (item.kind == Item::Kind::inet6) sets.v6.add(item.r6);
    });
  }
  bool halves = false;
  // |= rather than || so that every list is still read after one has reported halves.
  for (const auto name : lists) halves |= read_list_halves(name, sets, second, form, skipped);
  if (!halves) return {sets.v4.take(), sets.v6.take()};
  // Each of the four sets sorted on one thread, the two threads at once; then each family's
  // two unions joined.
  SortedRanges<Range4> a4, b4;
  SortedRanges<Range6> a6, b6;
  constexpr std::size_t serial = std::numeric_limits<std::size_t>::max();
  // Each task writes only its own result, so the four tasks share no written state.
  for_each_task(4, [&](std::size_t task) {
    if (task == 0) a4 = sets.v4.take(RangeSet<Range4>::kPiece, serial);
    if (task == 1) b4 = second.v4.take(RangeSet<Range4>::kPiece, serial);
    if (task == 2) a6 = sets.v6.take(RangeSet<Range6>::kPiece, serial);
    if (task == 3) b6 = second.v6.take(RangeSet<Range6>::kPiece, serial);
  });
  return {unite(a4.view(), b4.view()), unite(a6.view(), b6.view())};
}

GivenItems items_of(std::string_view networks, const std::vector<std::string_view>& lists,
                    const ListForm& form, SkippedLines* skipped) {
  GivenItems given;
  if (!networks.empty() || lists.empty()) {
    word_items(networks, [&](const Item& item) { given.items.add(item); });
  }
  for (const auto name : lists) {
    read_items(name, given.items, form, skipped);
    // The running count after each list, so with an empty word, lists of 3 and 2 items give ends
    // {3, 5}, and item 4 came from the second list.
    given.list_ends.push_back(given.items.count);
  }
  return given;
}

bool holds_item(const Union& set, const Item& item) {
  if (item.kind == Item::Kind::inet) return covers(set.v4.view(), item.r4);
  constexpr Range6 mapped{u128{0xffff} << 32, (u128{0xffff} << 32) | 0xffffffffu};
  // Starts true: an item the IPv6 union covers entirely leaves no rest, and is held.
  bool held = true;
  std::size_t at = 0;
  subtract(item.r6, set.v6.view(), at, [&](const Range6& rest) {
    held = held && rest.first >= mapped.first && rest.last <= mapped.last &&
           covers(set.v4.view(), Range4{static_cast<std::uint32_t>(rest.first),
                                        static_cast<std::uint32_t>(rest.last)});
  });
  return held;
}

}  // namespace maskery
