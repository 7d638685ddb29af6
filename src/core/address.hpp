// The address value of both families, its numeric forms, and the bit operations on prefixes
// and masks: the small routines every calculation rests on. Text in and out is in
// address_text.hpp.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>

namespace maskery {

enum class Family : std::uint8_t { inet, inet6 };

__extension__ using u128 = unsigned __int128;  // GCC and Clang; an address as a number

// An address of either family: 128 bits and a family, a value copied and compared as a
// number.
//
// The layout, stated once: `value` is the address as an unsigned number, its first text
// group (or dotted number) in the most significant bits. An IPv6 address uses all 128 bits.
// An IPv4 address sits in the low 32 bits and the upper 96 are zero, so that an IPv4 value
// is its 32-bit number and the defaulted comparison (family first, then value) orders
// addresses numerically within a family. Bit position 0 of a prefix is the most significant
// bit of the family's width: for a prefix length n, positions 0..n-1 are network bits and
// n..width-1 host bits, which are the low width - n bits of `value`.
struct Address {
  Family af = Family::inet;
  u128 value = 0;

  constexpr unsigned width() const noexcept { return af == Family::inet ? 32u : 128u; }
  // Bytes in network order: 4 or 16.
  constexpr unsigned size() const noexcept { return width() / 8; }
  friend constexpr auto operator<=>(const Address&, const Address&) = default;

  static constexpr Address v4(std::uint32_t v) noexcept { return {Family::inet, v}; }
  static constexpr Address v6(u128 v) noexcept { return {Family::inet6, v}; }
  // The adapter from sixteen bytes in network order, as inet_pton gives them.
  static constexpr Address v6(const std::array<std::uint8_t, 16>& b) noexcept {
    u128 v = 0;
    for (const auto byte : b) v = v << 8 | byte;
    return v6(v);
  }
  // The IPv4 address as its 32-bit number.
  constexpr std::uint32_t v4_value() const noexcept { return static_cast<std::uint32_t>(value); }
  // Byte i (0 to size() - 1) in network order.
  constexpr unsigned byte(unsigned i) const noexcept {
    return static_cast<unsigned>(value >> (8 * (size() - 1 - i))) & 0xff;
  }
  // The adapter to network order, as inet_ntop takes it: the first size() bytes are used.
  constexpr std::array<std::uint8_t, 16> network_bytes() const noexcept {
    std::array<std::uint8_t, 16> b{};
    for (unsigned i = 0; i < size(); ++i) b[i] = static_cast<std::uint8_t>(byte(i));
    return b;
  }
};

// A range of addresses of one family, first to last, both included.
struct AddressRange {
  Address first, last;
};

// The number with its low `bits` bits set, up to all of them: the host part of a prefix
// with that many host bits, or the size of its block less one. Bits at or past the width
// give all ones (a shift by the width would be undefined).
template <class N>
constexpr N low_ones(unsigned bits) noexcept {
  return bits >= sizeof(N) * 8 ? ~N{0} : (N{1} << bits) - 1;
}

// The bit operations of a prefix of length len, in numbers of `width` bits held in N. A len
// at or above the width is the whole number: no host bits.
template <class N>
constexpr N host_bits(unsigned width, unsigned len) noexcept {
  return len >= width ? N{0} : low_ones<N>(width - len);
}
// The first and last numbers of the prefix of length len that holds a.
template <class N>
constexpr N prefix_first(N a, unsigned width, unsigned len) noexcept {
  return a & ~host_bits<N>(width, len);
}
template <class N>
constexpr N prefix_last(N a, unsigned width, unsigned len) noexcept {
  return a | host_bits<N>(width, len);
}

// The same on addresses: every bit past the family's width stays zero.
constexpr Address host_mask(Family af, unsigned len) noexcept {
  return {af, host_bits<u128>(af == Family::inet ? 32 : 128, len)};
}
constexpr Address prefix_mask(Family af, unsigned len) noexcept {
  const unsigned width = af == Family::inet ? 32 : 128;
  return {af, low_ones<u128>(width) & ~host_bits<u128>(width, len)};
}
constexpr Address first_address(Address a, unsigned len) noexcept {
  return {a.af, prefix_first(a.value, a.width(), len)};
}
constexpr Address last_address(Address a, unsigned len) noexcept {
  return {a.af, prefix_last(a.value, a.width(), len)};
}
// Every bit of the mask flipped, within the width of its family.
constexpr Address invert_mask(Address mask) noexcept {
  return {mask.af, mask.value ^ low_ones<u128>(mask.width())};
}
// The number of one bits of a mask, wherever they stand: the length a mask word gives.
constexpr unsigned mask_one_bits(const Address& mask) noexcept {
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(mask.value >> 64)) +
                               std::popcount(static_cast<std::uint64_t>(mask.value)));
}

// A number as an address: an IPv4 value gives an IPv4 address, a 128-bit value an IPv6 one.
constexpr Address from_value(std::uint32_t v) noexcept {
  return Address::v4(v);
}
constexpr Address from_value(u128 v) noexcept {
  return Address::v6(v);
}

}  // namespace maskery
