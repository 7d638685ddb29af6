#include "core/address_class.hpp"

#include <algorithm>

namespace maskery {

namespace {

// How an IPv6 block carries an IPv4 address.
enum class Carry : std::uint8_t { none, low32, sixto4, teredo };
// Whether a part is global: by its row or the default, or by the IPv4 address it carries.
enum class Reach : std::uint8_t { no, yes, carried };

constexpr u128 v6(std::uint64_t hi) noexcept {
  return u128{hi} << 64;
}
constexpr u128 kMapped = v6(0) | 0xffff00000000;         // ::ffff:0:0/96
constexpr u128 kNat64 = v6(0x0064ff9b00000000);          // 64:ff9b::/96
constexpr u128 kSixToFour = v6(0x2002000000000000);      // 2002::/16
constexpr u128 kTeredo = v6(0x2001000000000000);         // 2001::/32
constexpr u128 kGlobalUnicast = v6(0x2000000000000000);  // 2000::/3
constexpr std::uint32_t kMulticast4 = 0xe0000000;        // 224.0.0.0/4

constexpr unsigned width_of(Family af) noexcept {
  return af == Family::inet ? 32 : 128;
}
constexpr bool holds(u128 first, unsigned length, unsigned width, u128 a) noexcept {
  const u128 host = low_ones<u128>(width - length);
  return (a & ~host) == first;
}

// A run of addresses that the rule treats alike: one deciding row, one class, one reach.
struct Part {
  u128 first, last;
  int row;  // in registry_rows(), or -1
  unsigned cls;
  Reach reach;
  Carry carry;
};

// The class names past the sets'.
constexpr std::string_view kUnallocated = "unallocated";
constexpr std::string_view kMixed = "mixed";

unsigned set_number(std::string_view name) noexcept {
  const auto names = set_names();
  return static_cast<unsigned>(std::find(names.begin(), names.end(), name) - names.begin());
}
unsigned unallocated_number() noexcept {
  return static_cast<unsigned>(set_names().size());
}
std::string_view class_name(unsigned cls) noexcept {
  return cls < set_names().size() ? set_names()[cls] : kUnallocated;
}

// The family's space cut wherever a live row, a set's block or a default of the rule starts
// or ends, and each piece decided once by scanning the rows.
std::vector<Part> make_parts(Family af) {
  const unsigned width = width_of(af);
  const u128 top = low_ones<u128>(width);
  const auto all_rows = registry_rows();
  // The live rows and the sets' blocks of this family, each scanned for every cut.
  struct Block {
    u128 first, last;
    unsigned length;
    int number;  // the row's index, or the set's number
  };
  std::vector<Block> rows, sets;
  for (std::size_t k = 0; k < all_rows.size(); ++k) {
    const RegistryRow& r = all_rows[k];
    if (r.af == af && r.live) {
      rows.push_back(
          {r.first, r.first | low_ones<u128>(width - r.length), r.length, static_cast<int>(k)});
    }
  }
  for (const NamedBlock& b : named_blocks()) {
    if (b.af == af) {
      sets.push_back(
          {b.first, b.first | low_ones<u128>(width - b.length), b.length, static_cast<int>(b.set)});
    }
  }
  std::vector<u128> cuts{0};
  const auto cut_around = [&](u128 first, u128 last) {
    cuts.push_back(first);
    if (last != top) cuts.push_back(last + 1);
  };
  for (const Block& b : rows) cut_around(b.first, b.last);
  for (const Block& b : sets) cut_around(b.first, b.last);
  if (af == Family::inet) {
    cut_around(kMulticast4, kMulticast4 | low_ones<u128>(28));
  } else {
    cut_around(kGlobalUnicast, kGlobalUnicast | low_ones<u128>(125));
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // The narrowest of the blocks that hold a, or -1.
  const auto narrowest = [](const std::vector<Block>& blocks, u128 a) {
    int found = -1;
    unsigned length = 0;
    for (const Block& b : blocks) {
      if (b.first <= a && a <= b.last && (found < 0 || b.length > length)) {
        found = b.number;
        length = b.length;
      }
    }
    return found;
  };

  const unsigned in_no_set = set_number("special");
  const unsigned global = set_number("global");
  std::vector<Part> parts;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    Part p{cuts[i], i + 1 < cuts.size() ? cuts[i + 1] - 1 : top, -1, 0, Reach::no, Carry::none};
    const u128 a = p.first;
    p.row = narrowest(rows, a);
    const int set = narrowest(sets, a);
    const bool in_unicast6 = af == Family::inet6 && holds(kGlobalUnicast, 3, width, a);
    if (set >= 0) {
      p.cls = static_cast<unsigned>(set);
    } else if (p.row >= 0) {
      p.cls = in_no_set;
    } else {
      p.cls = af == Family::inet || in_unicast6 ? global : unallocated_number();
    }
    if (p.row >= 0) {
      p.reach = all_rows[static_cast<std::size_t>(p.row)].flags[kGlobalFlag] == Flag::yes
                    ? Reach::yes
                    : Reach::no;
    } else if (af == Family::inet) {
      p.reach = holds(kMulticast4, 4, width, a) ? Reach::no : Reach::yes;
    } else {
      p.reach = in_unicast6 ? Reach::yes : Reach::no;
    }
    if (af == Family::inet6) {
      if (holds(kMapped, 96, width, a)) {
        p.carry = Carry::low32;
        p.reach = Reach::carried;
      } else if (holds(kNat64, 96, width, a)) {
        p.carry = Carry::low32;
        if (p.reach == Reach::yes) p.reach = Reach::carried;
      } else if (holds(kSixToFour, 16, width, a)) {
        p.carry = Carry::sixto4;
      } else if (holds(kTeredo, 32, width, a)) {
        p.carry = Carry::teredo;
      }
    }
    if (!parts.empty() && parts.back().row == p.row && parts.back().cls == p.cls &&
        parts.back().reach == p.reach && parts.back().carry == p.carry) {
      parts.back().last = p.last;
    } else {
      parts.push_back(p);
    }
  }
  return parts;
}

// Made on first use, each family apart: a run that asks of IPv4 only makes the IPv4 parts.
const std::vector<Part>& parts_of(Family af) {
  if (af == Family::inet) {
    static const std::vector<Part> v4 = make_parts(Family::inet);
    return v4;
  }
  static const std::vector<Part> v6 = make_parts(Family::inet6);
  return v6;
}

// The IPv4 range that [first, last] of a carrying part carries, if it is one range.
Carried carried_by(Carry carry, u128 first, u128 last) noexcept {
  const auto low = [](u128 v) { return static_cast<std::uint32_t>(v); };
  switch (carry) {
    case Carry::low32:
      return {true, low(first), low(last)};
    case Carry::sixto4:
      return {true, low(first >> 80), low(last >> 80)};
    case Carry::teredo:
      // The client's bits inverted: one range only while the rest stays the same.
      if (first >> 32 != last >> 32) return {};
      return {true, ~low(last), ~low(first)};
    case Carry::none:
      break;
  }
  return {};
}

bool global_in(const Part& p, u128 first, u128 last) {
  if (p.reach != Reach::carried) return p.reach == Reach::yes;
  const Carried c = carried_by(p.carry, first, last);
  return classify(Family::inet, c.first, c.last).global;
}

}  // namespace

ClassOf classify(Family af, u128 first, u128 last) {
  const std::vector<Part>& parts = parts_of(af);
  // The part that holds first: the last that starts at or below it.
  auto it = std::upper_bound(parts.begin(), parts.end(), first,
                             [](u128 v, const Part& p) { return v < p.first; }) -
            1;
  ClassOf c;
  if (last <= it->last) {
    c.name = class_name(it->cls);
    if (it->row >= 0) c.row = &registry_rows()[static_cast<std::size_t>(it->row)];
    c.carried = carried_by(it->carry, first, last);
    c.global = global_in(*it, first, last);
    return c;
  }
  c.name = kMixed;
  c.mixed = true;
  c.global = true;
  for (; it != parts.end() && it->first <= last; ++it) {
    if (it->row >= 0) c.rows |= std::uint64_t{1} << it->row;
    c.global = c.global && global_in(*it, std::max(first, it->first), std::min(last, it->last));
  }
  return c;
}

std::vector<ReachRun> reach_runs(Family af) {
  std::vector<ReachRun> runs;
  const auto add = [&runs](u128 first, u128 last, bool global) {
    if (!runs.empty() && runs.back().global == global) {
      runs.back().last = last;
    } else {
      runs.push_back({first, last, global});
    }
  };
  for (const Part& p : parts_of(af)) {
    if (p.reach != Reach::carried) {
      add(p.first, p.last, p.reach == Reach::yes);
      continue;
    }
    // A block that carries an IPv4 address in its low 32 bits: the IPv4 runs, placed in it.
    const u128 base = p.first & ~u128{0xffffffff};
    for (const ReachRun& r : reach_runs(Family::inet)) {
      const u128 f = std::max(p.first, base | r.first);
      const u128 l = std::min(p.last, base | r.last);
      if (f <= l) add(f, l, r.global);
    }
  }
  return runs;
}

}  // namespace maskery
