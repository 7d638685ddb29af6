// Bits, masks and address text, case by case.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/address_text.hpp"
#include "core/failure.hpp"
#include "core/numbers.hpp"

namespace maskery {
namespace {

// Reads text through read_address with a fixed family. FormsOfEachFamily shows that read_address
// throws Failure on text that is not an address, so a bad literal in any test makes that test fail
// by exception rather than yield a value.
Address v4(const char* text) {
  return read_address(Family::inet, text);
}
Address v6(const char* text) {
  return read_address(Family::inet6, text);
}

TEST(Bits, PositionZeroIsTheTopBitOfTheFirstByte) {
  // Position 0 is the top bit of 0xc0. Keeping positions 0 and 1 of 0xc0 (11000000) leaves
  // 192.0.0.0. For /30 the last byte 0x4d (01001101) gets its low two bits set, giving 0x4f = 79.
  // A value with only bit 127 set is written 8000::.
  const Address a = v4("192.168.1.77");  // c0 a8 01 4d
  EXPECT_EQ(a.v4_value(), 0xc0a8014du);
  EXPECT_EQ(address_string(first_address(a, 2)), "192.0.0.0");  // positions 2 to 31 cleared
  EXPECT_EQ(address_string(last_address(a, 30)), "192.168.1.79");
  EXPECT_EQ(address_string(from_value(u128{1} << 127)), "8000::");
  EXPECT_EQ(v6("::1").value, u128{1});
  // Shifting by 112 (128 - 16) leaves the top 16 bits, which is the first group of the text.
  EXPECT_EQ(v6("2001:db8::8:800:200c:417a").value >> 112, u128{0x2001});
  // from_value gives back an address equal to the one read as inet6 from the same text.
  EXPECT_EQ(from_value(v6("2001:db8::8:800:200c:417a").value), v6("2001:db8::8:800:200c:417a"));
}

TEST(Masks, HostBitsClearedAndSet) {
  struct Row {
    const char* addr;
    unsigned len;
    const char* first;
    const char* last;
  };
  // Any length at or past the family's width (33, 4294967295, 200) names the single address, and
  // length 0 names the whole family. In the /23 row the third byte 1 (00000001) has its last bit
  // at position 23, so it is cleared in first and set in last.
  const std::vector<Row> rows = {
      {"192.168.1.77", 24, "192.168.1.0", "192.168.1.255"},
      {"192.168.1.77", 32, "192.168.1.77", "192.168.1.77"},
      {"192.168.1.77", 33, "192.168.1.77", "192.168.1.77"},
      {"192.168.1.77", 4294967295u, "192.168.1.77", "192.168.1.77"},
      {"192.168.1.77", 0, "0.0.0.0", "255.255.255.255"},
      {"192.168.1.77", 23, "192.168.0.0", "192.168.1.255"},
      {"2001:db8:1:2::1", 0, "::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"2001:db8:1:2::1", 48, "2001:db8:1::", "2001:db8:1:ffff:ffff:ffff:ffff:ffff"},
      {"2001:db8:1:2::1", 128, "2001:db8:1:2::1", "2001:db8:1:2::1"},
      {"2001:db8:1:2::1", 200, "2001:db8:1:2::1", "2001:db8:1:2::1"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.addr) + "/" + std::to_string(r.len));
    // The family is chosen by a colon in the text, so every IPv6 row needs one.
    const bool is6 = std::string(r.addr).find(':') != std::string::npos;
    const Address a = is6 ? v6(r.addr) : v4(r.addr);
    EXPECT_EQ(address_string(first_address(a, r.len)), r.first);
    EXPECT_EQ(address_string(last_address(a, r.len)), r.last);
  }
}

TEST(Masks, PrefixLengthToMask) {
  struct Row {
    unsigned n;
    const char* mask;
  };
  // The mask has n ones from the top. For 20, sixteen ones fill the first group (ffff) and four
  // give f000. For 200 the mask is clamped to all ones.
  for (const auto& r : std::vector<Row>{
           {0, "::"},
           {1, "8000::"},
           {20, "ffff:f000::"},
           {64, "ffff:ffff:ffff:ffff::"},
           {127, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe"},
           {128, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
           {200, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
       }) {
    EXPECT_EQ(address_string(prefix_mask(Family::inet6, r.n)), r.mask) << r.n;
  }
  EXPECT_EQ(address_string(first_address(v6("2001:db8:1:2::1"), 48)), "2001:db8:1::");
  EXPECT_EQ(address_string(prefix_mask(Family::inet6, 48)), "ffff:ffff:ffff::");
  // first_address equals the address masked by prefix_mask. For /12, 255.240 keeps all of the byte
  // 10 and clears the 1 in the second byte (0x01 & 0xf0), leaving 10.0.0.0.
  EXPECT_EQ(address_string(first_address(v4("10.1.2.3"), 12)), "10.0.0.0");
  EXPECT_EQ(address_string(prefix_mask(Family::inet, 12)), "255.240.0.0");
}

TEST(Masks, CountingAndInverting) {
  EXPECT_EQ(mask_one_bits(v4("255.255.255.0")), 24u);
  EXPECT_EQ(mask_one_bits(v4("255.0.255.0")), 16u);
  EXPECT_EQ(mask_one_bits(v4("0.0.0.0")), 0u);
  EXPECT_EQ(mask_one_bits(v4("255.255.255.255")), 32u);
  EXPECT_EQ(mask_one_bits(v6("ffff:ffff:ffff:ffff::")), 64u);
  EXPECT_EQ(mask_one_bits(v6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")), 128u);
  EXPECT_EQ(address_string(invert_mask(v4("255.255.255.0"))), "0.0.0.255");
  EXPECT_EQ(address_string(invert_mask(v4("0.0.0.0"))), "255.255.255.255");
  EXPECT_EQ(invert_mask(invert_mask(v4("255.0.255.0"))), v4("255.0.255.0"));
  EXPECT_EQ(address_string(invert_mask(v6("ffff::"))), "0:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
}

// The prefix operations against byte-wise masks in network order, made apart from the
// address's number: first = a & mask, last = first | ~mask, the mask's ones counted back.
TEST(Masks, PrefixOperationsAgreeWithByteMasks) {
  std::mt19937_64 rng(3406);
  for (int i = 0; i < 20000; ++i) {
    const bool is4 = rng() % 2 == 0;
    const Family af = is4 ? Family::inet : Family::inet6;
    const unsigned width = is4 ? 32 : 128;
    std::array<std::uint8_t, 16> bytes{};
    for (unsigned k = 0; k < width / 8; ++k) bytes[k] = static_cast<std::uint8_t>(rng());
    // The IPv4 number is built with bytes[0] on top, so network order and the number agree.
    const Address a =
        is4 ? Address::v4(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                          std::uint32_t{bytes[2]} << 8 | bytes[3])
            : Address::v6(bytes);
    ASSERT_EQ(a.network_bytes(), bytes);
    // Lengths past the width as well: they name the single address.
    const auto len = static_cast<unsigned>(rng() % (width + 8));
    std::array<std::uint8_t, 16> mask{}, first{}, last{};
    for (unsigned k = 0; k < width / 8; ++k) {
      // This gives the ones in byte k: 8 when the length covers the byte, the remainder when the
      // length ends inside it, else 0. For a length of 20, bytes 0 and 1 get 8, byte 2 gets 4, and
      // byte 3 gets 0.
      const unsigned ones = len >= 8 * (k + 1) ? 8 : len > 8 * k ? len - 8 * k : 0;
      // Shifting 0xff00 right by the count of ones leaves that many top bits in the low byte. For
      // 4 ones this gives 0x0ff0, which narrows to 0xf0; for 0 ones 0x00; for 8 ones 0xff.
      mask[k] = static_cast<std::uint8_t>(0xff00u >> ones);
      first[k] = static_cast<std::uint8_t>(bytes[k] & mask[k]);
      // ~mask[k] is promoted to int, so it is cut back to the byte with 0xff.
      last[k] = static_cast<std::uint8_t>(first[k] | (~mask[k] & 0xff));
    }
    SCOPED_TRACE(address_string(a) + "/" + std::to_string(len));
    EXPECT_EQ(prefix_mask(af, len).network_bytes(), mask);
    EXPECT_EQ(first_address(a, len).network_bytes(), first);
    EXPECT_EQ(last_address(a, len).network_bytes(), last);
    // host_mask is the complement of prefix_mask within the family's width.
    EXPECT_EQ(invert_mask(host_mask(af, len)), prefix_mask(af, len));
    // The count stops at the width, since longer lengths give the full mask.
    EXPECT_EQ(mask_one_bits(prefix_mask(af, len)), std::min(len, width));
    EXPECT_EQ(first_address(a, len).af, af);
    // byte(k) follows the same network order as network_bytes.
    for (unsigned k = 0; k < width / 8; ++k) ASSERT_EQ(a.byte(k), bytes[k]);
  }
}

// IPv4 sits in the low 32 bits: its value is its number, and addresses of a family order
// as their numbers.
TEST(Bits, Ipv4InTheLowBitsOrderedAsNumbers) {
  EXPECT_EQ(Address::v4(0xc0a8014d).value, u128{0xc0a8014d});
  EXPECT_LT(Address::v4(0x0a000001), Address::v4(0xc0000000));
  EXPECT_LT(Address::v6(u128{1}), Address::v6(u128{1} << 127));
  // The host mask of IPv4 is 32 ones, not 128, and the inverse of IPv4 zero stays inside the low
  // 32 bits.
  EXPECT_EQ(host_mask(Family::inet, 0).value, u128{0xffffffff});
  EXPECT_EQ(host_mask(Family::inet6, 0).value, ~u128{0});
  EXPECT_EQ(invert_mask(Address::v4(0)).value, u128{0xffffffff});
}

// The one wide decimal writer against decimal digits made apart: the bits of the number
// added into a digit string, doubling it for each bit, as by hand.
TEST(Digits, BigDecimalAgreesWithDoublingByHand) {
  // Builds the digits of high * 2^128 + low: the 64 bits of high come first, then the 128 bits of
  // low. Each bit doubles the digit string and adds the bit. For the bits 1, 0, 1 the string goes
  // "1", "2", "5".
  const auto by_hand = [](std::uint64_t high, u128 low) {
    std::string d = "0";  // least significant first
    const auto twice_plus = [&](unsigned bit) {
      unsigned carry = bit;
      for (char& c : d) {
        const unsigned v = static_cast<unsigned>(c - '0') * 2 + carry;
        c = static_cast<char>('0' + v % 10);
        carry = v / 10;
      }
      // The last carry is at most 1, since 9 * 2 + 1 is 19. It becomes a new top digit.
      if (carry != 0) d += static_cast<char>('0' + carry);
    };
    for (int i = 63; i >= 0; --i) twice_plus(static_cast<unsigned>(high >> i & 1));
    for (int i = 127; i >= 0; --i) twice_plus(static_cast<unsigned>(low >> i & 1));
    // Digits are kept least significant first, so they are reversed for the comparison.
    return std::string(d.rbegin(), d.rend());
  };
  std::mt19937_64 rng(2718);
  for (int i = 0; i < 3000; ++i) {
    // high is nonzero in one round of three. Both parts are shifted by a random amount, so short
    // numbers and zero also come up.
    const std::uint64_t high = i % 3 == 0 ? rng() >> (rng() % 64) : 0;
    const u128 low = (u128{rng()} << 64 | rng()) >> (rng() % 128);
    char buf[64];
    // write_big_decimal writes backwards so that its digits end at the pointer given, and returns
    // where they start. 64 chars hold the 58 digits of the largest 192-bit value.
    const std::string got(write_big_decimal(buf + sizeof buf, high, low), buf + sizeof buf);
    ASSERT_EQ(got, by_hand(high, low));
  }
  char buf[64];
  // high 1 with low 0 is 2^128, a 39-digit number.
  EXPECT_EQ(std::string(write_big_decimal(buf + sizeof buf, 0, 0), buf + sizeof buf), "0");
  EXPECT_EQ(std::string(write_big_decimal(buf + sizeof buf, 1, 0), buf + sizeof buf),
            "340282366920938463463374607431768211456");
}

TEST(Digits, PrefixLengthText) {
  for (unsigned len = 0; len < 256; ++len) {
    char buf[8];
    // write_prefix_length writes from buf and returns the end. "/255" takes 4 of the 8 chars.
    EXPECT_EQ(std::string(buf, write_prefix_length(buf, len)), "/" + std::to_string(len));
  }
}

// The readers of the command line, a family each, and the text form of what they read: the
// classic IPv4 forms (those of inet_aton), and the IPv6 forms with their canonical text.
TEST(AddressText, FormsOfEachFamily) {
  using enum Family;
  struct Row {
    Family af;
    const char* text;
    // Rows include the following. "10" alone is the whole 32-bit number. In "10.1" the last part
    // fills the low 24 bits, so "1.16777216" overflows. A leading 0 is octal, so "08" fails. Text
    // after a space or tab is ignored, but a leading space is refused.
    const char* value;  // the text form; null: not an address
  };
  for (const auto& r : std::vector<Row>{
           {inet, "10", "0.0.0.10"},
           {inet, "10.1", "10.0.0.1"},
           {inet, "10.1.2", "10.1.0.2"},
           {inet, "010.0.0.1", "8.0.0.1"},
           {inet, "0x0a000001", "10.0.0.1"},
           {inet, "0X0A.0xff.0.077", "10.255.0.63"},
           {inet, "255.255.255.255", "255.255.255.255"},
           {inet, "0xffffffff", "255.255.255.255"},
           {inet, "4294967295", "255.255.255.255"},
           {inet, "1.2.3.4 more text", "1.2.3.4"},
           {inet, "1.2.3.4\tx", "1.2.3.4"},
           {inet, "1.16777215", "1.255.255.255"},
           {inet, "4294967296", nullptr},
           {inet, "1.16777216", nullptr},
           {inet, "256.1.1.1", nullptr},
           {inet, "1.2.3.4.5", nullptr},
           {inet, "1.2.3.256", nullptr},
           {inet, "", nullptr},
           {inet, " 1.2.3.4", nullptr},
           {inet, "1.2.3.4x", nullptr},
           {inet, "1..2", nullptr},
           {inet, "1.2.", nullptr},
           {inet, "08", nullptr},
           {inet, "0x", nullptr},
           {inet, "0xg", nullptr},
           {inet, "+1", nullptr},
           {inet, "99999999999999999999999", nullptr},
           {inet6, "2001:db8::1", "2001:db8::1"},
           {inet6, "2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
           {inet6, "::", "::"},
           {inet6, "::1", "::1"},
           {inet6, "1::", "1::"},
           {inet6, "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
           {inet6, "1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},         // "::" may stand for one group
           {inet6, "2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},  // equal runs: the first wins
           {inet6, "2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},        // the longer run wins
           {inet6, "1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},         // a single zero is not a run
           {inet6, "::1.2.3.4", "::1.2.3.4"},
           {inet6, "::ffff:10.0.0.1", "::ffff:10.0.0.1"},
           {inet6, "::0.0.1.0", "::100"},
           {inet6, "::1.2.0.0", "::1.2.0.0"},
           {inet6, "::ffff:0:0", "::ffff:0.0.0.0"},
           {inet6, "0:0:0:0:0:fffe:1:2", "::fffe:1:2"},
           {inet6, "1::1.2.3.4", "1::102:304"},
           {inet6, "::", "::"},
           {inet6, "2001:db8::g", nullptr},
           {inet6, "10.0.0.1", nullptr},
           {inet6, ":::", nullptr},
           {inet6, "1:::2", nullptr},
           {inet6, ":1::", nullptr},
           {inet6, "1:", nullptr},
           {inet6, "1::2::3", nullptr},
           {inet6, "12345::", nullptr},
           {inet6, "1:2:3:4:5:6:7:8:9", nullptr},
           {inet6, "1:2:3:4:5:6:7:8::", nullptr},
           {inet6, "::1.2.3.04", nullptr},
           {inet6, "::1.2.3", nullptr},
           {inet6, "::1.2.3.4.5", nullptr},
           {inet6, "::256.0.0.0", nullptr},
           {inet6, "1:2:3:4:5:6:7:1.2.3.4", nullptr},
           {inet6, " ::1", nullptr},
           {inet6, "::1 ", nullptr},
           {inet6, "", nullptr},
       }) {
    SCOPED_TRACE(r.text);
    std::optional<Address> a;
    if (r.af == inet) {
      // A refused text leaves a empty.
      if (const auto v = parse_ipv4(r.text)) a = Address::v4(*v);
    } else if (const auto b = parse_ipv6(r.text)) {
      a = Address::v6(*b);
    }
    // Each refused text is checked on both paths: the parser that returns an empty result and
    // read_address, which throws.
    if (r.value == nullptr) {
      EXPECT_FALSE(a.has_value());
      EXPECT_THROW(read_address(r.af, r.text), Failure);
    } else {
      ASSERT_TRUE(a.has_value());
      EXPECT_EQ(address_string(*a), r.value);
    }
  }
}

TEST(AddressText, FailureMessage) {
  try {
    read_address(Family::inet, "300.1.1.1");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    // render puts the given program name and a colon before the message and ends it with a
    // newline.
    EXPECT_EQ(f.render("maskery"), "maskery: invalid address specification\n");
  }
}

TEST(ProgramName, LastComponentOfTheStartedName) {
  // program_name takes what follows the last slash, and null gives "maskery".
  EXPECT_EQ(program_name("./maskery"), "maskery");
  EXPECT_EQ(program_name("/usr/local/bin/mk"), "mk");
  EXPECT_EQ(program_name("maskery"), "maskery");
  EXPECT_EQ(program_name(nullptr), "maskery");
}

}  // namespace
}  // namespace maskery
