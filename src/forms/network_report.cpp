// The network report of both families: its range, size, length and masks.
#include "core/failure.hpp"
#include "core/messages.hpp"
#include "core/numbers.hpp"
#include "forms/forms.hpp"

namespace maskery {

namespace {

// Decimal texts of 2^0 .. 2^128, made once at compile time: a report is a table look-up.
struct PowerTable {
  char text[129][40];  // 2^128 has 39 digits
  unsigned char len[129];
};

constexpr PowerTable make_powers() {
  PowerTable t{};
  for (unsigned k = 0; k <= 128; ++k) {
    char digits[64] = {};
    char* const end = digits + sizeof digits;
    const char* p =
        k == 128 ? write_big_decimal(end, 1, 0) : write_big_decimal(end, 0, u128{1} << k);
    t.len[k] = static_cast<unsigned char>(end - p);
    for (unsigned i = 0; p + i != end; ++i) t.text[k][i] = p[i];
  }
  return t;
}

constexpr PowerTable kPowers = make_powers();

}  // namespace

std::string_view power_of_two_decimal(unsigned k) noexcept {
  if (k > 128) k = 128;
  return {kPowers.text[k], kPowers.len[k]};
}

Address request_address(const NetworkWords& net) {
  // No address of either family is this long; such a text is refused whole, never cut.
  if (net.address.size() >= kAddressField) fail(std::string(msg::invalid_address));
  return read_address(net.af, net.address.c_str());
}

NetworkReport network_report(const NetworkWords& net) {
  const Address address = request_address(net);
  const unsigned width = address.width();
  const unsigned long len = net.bits;
  // Lengths above the width name a single address: the mask is all ones, no host bits.
  const unsigned plen = len >= width ? width : static_cast<unsigned>(len);
  NetworkReport r;
  r.af = net.af;
  r.first = first_address(address, plen);
  r.last = last_address(address, plen);
  r.hosts = len > width ? std::string_view("0") : power_of_two_decimal(width - plen);
  r.prefixlen = len;
  r.netmask = prefix_mask(net.af, plen);
  if (net.af == Family::inet) r.mask = invert_mask(r.netmask);
  r.with_listing = net.with_listing;
  return r;
}

}  // namespace maskery
