// Plain 128-bit arithmetic for the tests' independent answers.
#pragma once

#include <cstdint>
#include <string>

#include "core/address_text.hpp"

namespace maskery::testing {

__extension__ typedef unsigned __int128 u128;

// Through the bytes in network order, apart from the address's own numeric form.
// Decimal digits by repeated division, apart from the program's own decimal writers.
inline std::string plain_decimal(u128 v) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return s;
}

inline u128 to_u128(const Address& a) {
  const auto bytes = a.network_bytes();
  u128 v = 0;
  for (unsigned i = 0; i < 16; ++i) v = v << 8 | bytes[i];
  return v;
}

inline Address from_u128(u128 v) {
  std::array<std::uint8_t, 16> bytes{};
  for (unsigned i = 16; i-- > 0;) {
    bytes[i] = static_cast<std::uint8_t>(v);
    v >>= 8;
  }
  return Address::v6(bytes);
}

// The mask of prefix length len (0 to 128).
inline u128 mask128(unsigned len) {
  return len == 0 ? 0 : ~u128{0} << (128 - len);
}

}  // namespace maskery::testing
