// Numbers in command-line words: optional leading white space, an optional sign, then one or
// more decimal digits and nothing after them. Anything else is a typo, never a number.
#pragma once

#include <cstdint>
#include <optional>

#include "core/address.hpp"

namespace maskery {

struct NumberWord {
  bool negative = false;
  std::uint64_t magnitude = 0;  // saturates near 2^63; every caller's limit is far below
};

// The number in the word, or nothing when the word is not of that shape ("24x", "0x18",
// "64.0", "24 ", "", "abc").
std::optional<NumberWord> read_number_word(const char* word) noexcept;

// A prefix length word: anything but a number from 0 to INT32_MAX is the failure
// "invalid prefix length: <word>".
unsigned long read_prefix_length(const char* word);

// The decimal digits of high * 2^128 + low (a count of addresses, which can pass 2^128),
// written so that they end at end; returns where they start. At most 59 digits. The one
// routine for numbers wider than 64 bits: a limb at a time, most significant first.
constexpr char* write_big_decimal(char* end, std::uint64_t high, u128 low) noexcept {
  std::uint64_t limbs[3] = {high, static_cast<std::uint64_t>(low >> 64),
                            static_cast<std::uint64_t>(low)};
  do {
    std::uint64_t rest = 0;
    for (auto& limb : limbs) {
      const u128 x = u128{rest} << 64 | limb;
      limb = static_cast<std::uint64_t>(x / 10);
      rest = static_cast<std::uint64_t>(x % 10);
    }
    *--end = static_cast<char>('0' + rest);
  } while ((limbs[0] | limbs[1] | limbs[2]) != 0);
  return end;
}

}  // namespace maskery
