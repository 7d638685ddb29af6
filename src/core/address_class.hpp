// What an address is: IANA's purpose-reserved address registries (the table made from
// their CSV exports, registry_table.cpp), the named sets, and the one rule that every mode asks.
//
// The rule. The deciding row of an address is the narrowest live row that holds it
// (terminated rows are ignored). The address is globally reachable when that row's Globally
// Reachable flag is True; False and N/A are not global. Where no row holds it, IPv4 is global
// but for multicast 224.0.0.0/4, and IPv6 is global only inside 2000::/3. Some IPv6 blocks
// carry an IPv4 address: an IPv4-mapped address (::ffff:0:0/96) is global exactly when the
// IPv4 address it carries is; a NAT64 address of 64:ff9b::/96 (the last 32 bits) is global
// when its row says so and the IPv4 address is global; 6to4 (2002::/16, bits 16-47) and
// Teredo (2001::/32, the client as the last 32 bits inverted) carry one too, and their rows
// say whether they are global.
//
// Values are numbers as in lists: an IPv4 address in the low 32 bits of a u128.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/address.hpp"

namespace maskery {

// A flag cell: True, False, N/A, or empty (a terminated row).
enum class Flag : std::uint8_t { no, yes, na, empty };

// One block of a registry row (a row of two blocks is two of these, alike but the block).
struct RegistryRow {
  Family af;
  u128 first;
  unsigned length;
  bool live;  // not terminated
  // Source, Destination, Forwardable, Globally Reachable, Reserved-by-Protocol.
  std::array<Flag, 5> flags;
  std::string_view block, name, rfc, allocated, terminated;
};
inline constexpr std::size_t kGlobalFlag = 3;
inline constexpr std::string_view kFlagKeys[5] = {"source", "destination", "forwardable",
                                                  "globally_reachable", "reserved_by_protocol"};

// One block of a named set (set: its number in set_names()).
struct NamedBlock {
  unsigned set;
  Family af;
  u128 first;
  unsigned length;
  std::string_view text;
};

// The generated table (registry_table.cpp): both registries in their order, IPv4 first;
// the blocks of the listed sets; the names of every set, the computed ones ("special", global,
// non-global) last; and the registries' date.
std::span<const RegistryRow> registry_rows() noexcept;
std::span<const NamedBlock> named_blocks() noexcept;
std::span<const std::string_view> set_names() noexcept;
extern const std::string_view kRegistryDate;

// An IPv4 range that an IPv6 item carries.
struct Carried {
  bool present = false;
  std::uint32_t first = 0, last = 0;
};

// What the rule says of a range of addresses of one family.
struct ClassOf {
  std::string_view name;             // the class: a set's name, "special", unallocated or mixed
  bool global = false;               // every address of the range is globally reachable
  const RegistryRow* row = nullptr;  // the deciding row of every address; null if none or mixed
  bool mixed = false;                // the range lies across rows (or classes)
  std::uint64_t rows = 0;            // mixed: bit i for each registry_rows()[i] deciding an address
  Carried carried;                   // the IPv4 address (range) an IPv6 item carries
};

// The rule, for [first, last] of family af (first <= last, within the family).
ClassOf classify(Family af, u128 first, u128 last);

// The address space of a family as runs the rule calls globally reachable or not, in order,
// every address in exactly one run, neighbours with different answers.
struct ReachRun {
  u128 first, last;
  bool global;
};
std::vector<ReachRun> reach_runs(Family af);

}  // namespace maskery
