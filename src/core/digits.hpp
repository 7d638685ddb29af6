// The digit tables every writer of text shares, made once at compile time: the hexadecimal
// digits, the two hexadecimal digits of each byte, and the decimal text of each number from
// 0 to 255. A hot writer stores a table's fixed four bytes and moves on by the text's size,
// rather than dividing by ten in its loop.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace maskery {

// The hexadecimal digits, in lower case as every text of this program writes them.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// The two hexadecimal digits of a byte, leading zero kept.
inline constexpr std::array<std::array<char, 2>, 256> kByteHex = [] {
  std::array<std::array<char, 2>, 256> t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = {kHexDigits[b >> 4], kHexDigits[b & 0xf]};
  return t;
}();

// The decimal digits of a number below 256 without leading zeros, padded with NULs to four
// bytes so that one fixed-size store writes them.
struct SmallDecimal {
  char text[4];
  std::uint8_t size;
};
inline constexpr std::array<SmallDecimal, 256> kDecimal = [] {
  std::array<SmallDecimal, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned n = 0;
    if (v >= 100) t[v].text[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) t[v].text[n++] = static_cast<char>('0' + v / 10 % 10);
    t[v].text[n++] = static_cast<char>('0' + v % 10);
    t[v].size = static_cast<std::uint8_t>(n);
  }
  return t;
}();

// "/LEN" for a prefix length (0 to 255) at out; returns the end. Stores five bytes.
inline char* write_prefix_length(char* out, unsigned len) noexcept {
  const SmallDecimal& d = kDecimal[len & 0xff];
  *out = '/';
  std::memcpy(out + 1, d.text, 4);
  return out + 1 + d.size;
}

}  // namespace maskery
