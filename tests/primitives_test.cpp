// Bits, masks and address text, case by case.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/address_text.hpp"
#include "core/failure.hpp"

namespace maskery {
namespace {

Address v4(const char* text) {
  return packadrinfo(Family::inet, text);
}
Address v6(const char* text) {
  return packadrinfo(Family::inet6, text);
}

TEST(Bits, PositionZeroIsTheTopBitOfTheFirstByte) {
  const Address a = v4("192.168.1.77");  // c0 a8 01 4d
  EXPECT_EQ(a.v4_value(), 0xc0a8014du);
  EXPECT_EQ(getipaddress(unsetmask(a, 2)), "192.0.0.0");  // positions 2 to 31 cleared
  EXPECT_EQ(getipaddress(setmask(a, 30)), "192.168.1.79");
  EXPECT_EQ(getipaddress(from_value(u128{1} << 127)), "8000::");
  EXPECT_EQ(v6_value(v6("::1")), u128{1});
  EXPECT_EQ(v6_value(v6("2001:db8::8:800:200c:417a")) >> 112, u128{0x2001});
  EXPECT_EQ(from_value(v6_value(v6("2001:db8::8:800:200c:417a"))), v6("2001:db8::8:800:200c:417a"));
}

TEST(Masks, HostBitsClearedAndSet) {
  struct Row {
    const char* addr;
    unsigned len;
    const char* first;
    const char* last;
  };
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
    const bool is6 = std::string(r.addr).find(':') != std::string::npos;
    const Address a = is6 ? v6(r.addr) : v4(r.addr);
    EXPECT_EQ(getipaddress(unsetmask(a, r.len)), r.first);
    EXPECT_EQ(getipaddress(setmask(a, r.len)), r.last);
  }
}

TEST(Masks, PrefixLengthToMask) {
  struct Row {
    unsigned n;
    const char* mask;
  };
  for (const auto& r : std::vector<Row>{
           {0, "::"},
           {1, "8000::"},
           {20, "ffff:f000::"},
           {64, "ffff:ffff:ffff:ffff::"},
           {127, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe"},
           {128, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
           {200, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
       }) {
    EXPECT_EQ(getipaddress(plen2mask(r.n)), r.mask) << r.n;
  }
  EXPECT_EQ(getipaddress(unsetmask(v6("2001:db8:1:2::1"), 48)), "2001:db8:1::");
  EXPECT_EQ(getipaddress(netmask_of(Family::inet6, 48)), "ffff:ffff:ffff::");
  EXPECT_EQ(getipaddress(unsetmask(v4("10.1.2.3"), 12)), "10.0.0.0");
  EXPECT_EQ(getipaddress(netmask_of(Family::inet, 12)), "255.240.0.0");
}

TEST(Masks, CountingAndInverting) {
  EXPECT_EQ(extractbits(v4("255.255.255.0")), 24u);
  EXPECT_EQ(extractbits(v4("255.0.255.0")), 16u);
  EXPECT_EQ(extractbits(v4("0.0.0.0")), 0u);
  EXPECT_EQ(extractbits(v4("255.255.255.255")), 32u);
  EXPECT_EQ(extractbits(v6("ffff:ffff:ffff:ffff::")), 64u);
  EXPECT_EQ(extractbits(v6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")), 128u);
  EXPECT_EQ(getipaddress(invert_mask(v4("255.255.255.0"))), "0.0.0.255");
  EXPECT_EQ(getipaddress(invert_mask(v4("0.0.0.0"))), "255.255.255.255");
  EXPECT_EQ(invert_mask(invert_mask(v4("255.0.255.0"))), v4("255.0.255.0"));
  EXPECT_EQ(getipaddress(invert_mask(v6("ffff::"))), "0:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
}

// The readers of the command line, a family each, and the text form of what they read: the
// classic IPv4 forms (those of inet_aton), and the IPv6 forms with their canonical text.
TEST(AddressText, FormsOfEachFamily) {
  using enum Family;
  struct Row {
    Family af;
    const char* text;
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
      if (const auto v = parse_ipv4(r.text)) a = Address::v4(*v);
    } else if (const auto b = parse_ipv6(r.text)) {
      a = Address::v6(*b);
    }
    if (r.value == nullptr) {
      EXPECT_FALSE(a.has_value());
      EXPECT_THROW(packadrinfo(r.af, r.text), Failure);
    } else {
      ASSERT_TRUE(a.has_value());
      EXPECT_EQ(getipaddress(*a), r.value);
    }
  }
}

TEST(AddressText, FailureMessage) {
  try {
    packadrinfo(Family::inet, "300.1.1.1");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.render("maskery"), "maskery: invalid address specification\n");
  }
}

TEST(ProgramName, LastComponentOfTheStartedName) {
  EXPECT_EQ(program_name("./maskery"), "maskery");
  EXPECT_EQ(program_name("/usr/local/bin/mk"), "mk");
  EXPECT_EQ(program_name("maskery"), "maskery");
  EXPECT_EQ(program_name(nullptr), "maskery");
}

}  // namespace
}  // namespace maskery
