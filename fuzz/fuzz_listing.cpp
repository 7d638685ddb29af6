// The print-mode listing against inet_ntop, one address at a time. The input is a first
// address (16 bytes; IPv4 when the 17th byte is odd, from its first four) and a count of
// up to 4096 addresses (bytes 18 and 19), cut at the top of the space.
#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/address_text.hpp"
#include "writers/writers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 19) return 0;
  std::array<std::uint8_t, 16> bytes;
  std::memcpy(bytes.data(), data, 16);
  const bool v4 = data[16] & 1;
  const maskery::Address first =
      v4 ? maskery::Address::v4(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                std::uint32_t{bytes[2]} << 8 | bytes[3])
         : maskery::Address::v6(bytes);
  unsigned count = (unsigned{data[17]} << 8 | data[18]) % 4096;

  // The addresses counted on in network-order bytes, apart from the address's number.
  std::string expected;
  const unsigned width_bytes = v4 ? 4 : 16;
  std::array<std::uint8_t, 16> cur = bytes;
  char text[INET6_ADDRSTRLEN];
  for (unsigned n = 0;; ++n) {
    if (inet_ntop(v4 ? AF_INET : AF_INET6, cur.data(), text, sizeof text) == nullptr) {
      std::abort();
    }
    expected += text;
    expected += '\n';
    if (n == count) break;
    // Next address, unless this is the top of the space.
    std::array<std::uint8_t, 16> next = cur;
    int i = static_cast<int>(width_bytes) - 1;
    for (; i >= 0 && ++next[static_cast<unsigned>(i)] == 0; --i) {
    }
    if (i < 0) break;
    cur = next;
  }
  const maskery::Address last =
      v4 ? maskery::Address::v4(std::uint32_t{cur[0]} << 24 | std::uint32_t{cur[1]} << 16 |
                                std::uint32_t{cur[2]} << 8 | cur[3])
         : maskery::Address::v6(cur);

  maskery::StringSink out;
  maskery::list_addresses(first, last, out);
  if (out.str() != expected) std::abort();
  return 0;
}
