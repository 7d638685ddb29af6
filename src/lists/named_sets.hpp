// Named sets: wherever a list file or a networks word is read, a word @NAME stands for the
// addresses of the set of that name (address_class.hpp): the blocks listed for it, every live row
// of the registries (@special), or what the rule calls globally reachable or not (@global,
// @non-global, both families). A list file whose name begins with "@" is reached as ./@x.
#pragma once

#include <string_view>

#include "lists/list_line.hpp"
#include "lists/ranges.hpp"

namespace maskery {

constexpr bool is_set_word(std::string_view word) noexcept {
  return !word.empty() && word.front() == '@';
}

struct SetRanges {
  SortedRanges<Range4> v4;
  SortedRanges<Range6> v6;
};

// The addresses of the set that the word names. Throws Failure naming the word and listing
// the known sets when it names none.
SetRanges named_set(std::string_view word);

// The same as list items: each range's prefixes, in order, as f(const Item&).
template <class F>
void for_each_set_item(std::string_view word, F&& f) {
  const SetRanges set = named_set(word);
  Item item;
  item.kind = Item::Kind::inet;
  for (const Range4& r : set.v4) {
    prefixes_of(r, [&](std::uint32_t a, unsigned len) {
      item.r4 = {a, a | low_ones<std::uint32_t>(32 - len)};
      f(item);
    });
  }
  item.kind = Item::Kind::inet6;
  for (const Range6& r : set.v6) {
    prefixes_of(r, [&](u128 a, unsigned len) {
      item.r6 = {a, a | low_ones<u128>(128 - len)};
      f(item);
    });
  }
}

}  // namespace maskery
