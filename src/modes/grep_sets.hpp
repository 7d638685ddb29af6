// The networks that grep and contains search: the items of a NETWORKS word and of --in lists,
// as one union per family (is an address inside) or one by one (which item holds it).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lists/list_input.hpp"
#include "lists/ranges.hpp"

namespace maskery {

struct Union {
  SortedRanges<Range4> v4;
  SortedRanges<Range6> v6;
};

// The union of the networks word's items (when there are no lists, or the word is not empty)
// and the lists' items. With skipped, a bad line of a list is handed to it and the reading
// goes on.
Union union_of(std::string_view networks, const std::vector<std::string_view>& lists,
               const ListForm& form, SkippedLines* skipped);

// The same items apart, in the order given, with where each list's items end: the item
// numbered n came from the first list whose end is above n.
struct GivenItems {
  ItemList items;
  std::vector<std::uint32_t> list_ends;  // one a list; empty for a networks word
};
GivenItems items_of(std::string_view networks, const std::vector<std::string_view>& lists,
                    const ListForm& form, SkippedLines* skipped);

// Whether the union holds every address of the item as grep matches an address: an IPv6
// address inside ::ffff:0:0/96 is held by an IPv4 network that holds the address it carries,
// as well as by an IPv6 one that holds it.
bool holds_item(const Union& set, const Item& item);

}  // namespace maskery
