// How the lines of a list file are read: as list lines (the default) or as rows of the
// registries' delegated statistics, with the rows kept by country and status; and whether
// IPv4-mapped IPv6 items are taken as the IPv4 items they carry.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "lists/list_line.hpp"

namespace maskery {

// The statuses of a delegated row, a bit each.
enum DelegatedStatus : std::uint8_t {
  kAllocated = 1,
  kAssigned = 2,
  kAvailable = 4,
  kReserved = 8,
};

struct ListForm {
  bool delegated = false;
  // Delegated rows of these countries (upper-case codes) only; none: every country.
  std::vector<std::array<char, 2>> countries;
  // Delegated rows of these statuses only (DelegatedStatus bits); 0: every status.
  std::uint8_t statuses = 0;
  bool unmap = false;
};

// ::ffff:0:0/96, the IPv4-mapped addresses.
inline constexpr u128 kMappedFirst = u128{0xffff} << 32;
inline constexpr u128 kMappedLast = kMappedFirst | 0xffffffff;

// The item as the items it makes when mapped addresses count as IPv4, each handed to emit:
// an IPv6 item wholly inside the mapped block becomes the IPv4 item it carries; one that
// holds part of it, the IPv6 part below, the IPv4 part, and the IPv6 part above (those that
// are not empty); any other item stays as it is. A part keeps the item's label and whether
// it was written FIRST-LAST.
template <class Emit>
void unmapped(const Item& item, Emit&& emit) {
  if (item.kind != Item::Kind::inet6 || item.r6.last < kMappedFirst ||
      item.r6.first > kMappedLast) {
    emit(item);
    return;
  }
  Item part = item;
  if (item.r6.first < kMappedFirst) {
    part.r6 = {item.r6.first, kMappedFirst - 1};
    emit(part);
  }
  part.kind = Item::Kind::inet;
  part.r4 = {static_cast<std::uint32_t>(std::max(item.r6.first, kMappedFirst)),
             static_cast<std::uint32_t>(std::min(item.r6.last, kMappedLast))};
  emit(part);
  if (item.r6.last > kMappedLast) {
    part.kind = Item::Kind::inet6;
    part.r6 = {kMappedLast + 1, item.r6.last};
    emit(part);
  }
}

}  // namespace maskery
