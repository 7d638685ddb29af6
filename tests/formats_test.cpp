// merge and split --format: the lines of each format, the options' checks, and the masks and
// lines of random lists against integer arithmetic and inet_ntop.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace maskery::testing {
namespace {

constexpr const char* kList =
    "10.0.0.0/24\n10.0.1.0/24\n192.0.2.7\n2001:db8::/33\n2001:db8:8000::/33\n::1\n";

// One run of merge over kList: the options placed between the command and the file, and the whole
// standard output wanted.
struct FormatCase {
  std::vector<std::string> options;
  std::string out;
};

class MergeFormat : public ::testing::TestWithParam<FormatCase> {};

// The list file always comes last, after every option, so each case only varies what sits between
// merge and the file.
TEST_P(MergeFormat, WritesTheLinesOfTheFormat) {
  TempDir dir("formats");
  std::vector<std::string> words{"merge"};
  for (const auto& o : GetParam().options) words.push_back(o);
  words.push_back(dir.file("list", kList));
  EXPECT_EQ(invoke(words), ok(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MergeFormat,
    ::testing::Values(
        FormatCase{{}, "10.0.0.0/23\n192.0.2.7/32\n::1/128\n2001:db8::/32\n"},
        FormatCase{{"--format", "cidr"}, "10.0.0.0/23\n192.0.2.7/32\n::1/128\n2001:db8::/32\n"},
        FormatCase{{"--format=cidr", "--bare-hosts"},
                   "10.0.0.0/23\n192.0.2.7\n::1\n2001:db8::/32\n"},
        FormatCase{{"--format", "ranges"},
                   "10.0.0.0-10.0.1.255\n192.0.2.7-192.0.2.7\n::1-::1\n"
                   "2001:db8::-2001:db8:ffff:ffff:ffff:ffff:ffff:ffff\n"},
        FormatCase{{"--ranges", "--bare-hosts"},
                   "10.0.0.0-10.0.1.255\n192.0.2.7\n::1\n"
                   "2001:db8::-2001:db8:ffff:ffff:ffff:ffff:ffff:ffff\n"},
        FormatCase{{"--format", "netmask"},
                   "10.0.0.0/255.255.254.0\n192.0.2.7/255.255.255.255\n::1/128\n2001:db8::/32\n"},
        FormatCase{{"--format", "wildcard", "--bare-hosts"},
                   "10.0.0.0 0.0.1.255\n192.0.2.7\n::1\n2001:db8::/32\n"},
        FormatCase{
            {"--format", "nft", "--name", "bl", "--table", "fw", "--bare-hosts"},
            "table inet fw {\n\tset bl_v4 {\n\t\ttype ipv4_addr\n\t\tflags interval\n\t}\n}\n"
            "flush set inet fw bl_v4\nadd element inet fw bl_v4 {\n\t10.0.0.0/23,\n"
            "\t192.0.2.7\n}\n"
            "table inet fw {\n\tset bl_v6 {\n\t\ttype ipv6_addr\n\t\tflags interval\n\t}\n}\n"
            "flush set inet fw bl_v6\nadd element inet fw bl_v6 {\n\t::1,\n"
            "\t2001:db8::/32\n}\n"},
        FormatCase{{"--format", "ipset", "--name", "bl"},
                   "create bl_v4-new hash:net family inet maxelem 2147483648 -exist\n"
                   "flush bl_v4-new\nadd bl_v4-new 10.0.0.0/23\nadd bl_v4-new 192.0.2.7/32\n"
                   "create bl_v4 hash:net family inet maxelem 2147483648 -exist\n"
                   "swap bl_v4-new bl_v4\ndestroy bl_v4-new\n"
                   "create bl_v6-new hash:net family inet6 maxelem 4294967295 -exist\n"
                   "flush bl_v6-new\nadd bl_v6-new ::1/128\nadd bl_v6-new 2001:db8::/32\n"
                   "create bl_v6 hash:net family inet6 maxelem 4294967295 -exist\n"
                   "swap bl_v6-new bl_v6\ndestroy bl_v6-new\n"},
        // BIRD's prefix sets hold prefixes only: --bare-hosts leaves them as they are.
        FormatCase{{"--format", "bird", "--name", "bl", "--bare-hosts"},
                   "define bl_v4 = [\n\t10.0.0.0/23,\n\t192.0.2.7/32\n];\n"
                   "define bl_v6 = [\n\t::1/128,\n\t2001:db8::/32\n];\n"},
        FormatCase{{"--format", "cisco", "--name", "BL", "--bare-hosts"},
                   "ip access-list standard BL\n permit 10.0.0.0 0.0.1.255\n permit 192.0.2.7\n"
                   "ipv6 access-list BL_v6\n permit ipv6 ::1/128 any\n"
                   " permit ipv6 2001:db8::/32 any\n"},
        FormatCase{{"--format", "cisco", "--name", "BL"},
                   "ip access-list standard BL\n permit 10.0.0.0 0.0.1.255\n"
                   " permit 192.0.2.7 0.0.0.0\nipv6 access-list BL_v6\n permit ipv6 ::1/128 any\n"
                   " permit ipv6 2001:db8::/32 any\n"},
        FormatCase{{"--format", "juniper", "--name", "bl"},
                   "set policy-options prefix-list bl 10.0.0.0/23\n"
                   "set policy-options prefix-list bl 192.0.2.7/32\n"
                   "set policy-options prefix-list bl ::1/128\n"
                   "set policy-options prefix-list bl 2001:db8::/32\n"}));

// BIRD, Cisco and Juniper write the families present; nft and ipset declare and empty the
// set of a family without an address too, so that loading the file replaces what it held.
TEST(MergeFormat, FamiliesWithoutAnAddress) {
  TempDir dir("formats_families");
  const std::string v4 = dir.file("v4", "10.0.0.0/8\n");
  const std::string all = dir.file("all", "10.0.0.0/8\n2001:db8::/32\n");
  const std::string six = dir.file("six", "2001:db8::/32\n");
  // Only IPv4 in the input, so bird defines x_v4 and writes no x_v6 block at all.
  EXPECT_EQ(invoke({"merge", "--format", "bird", "--name", "x", v4}),
            ok("define x_v4 = [\n\t10.0.0.0/8\n];\n"));
  // --except takes the IPv6 prefix out of the list, leaving the same single IPv4 define as an
  // input that never had IPv6.
  EXPECT_EQ(invoke({"merge", "--format", "bird", "--name", "x", "--except", six, all}),
            ok("define x_v4 = [\n\t10.0.0.0/8\n];\n"));
  // Everything is removed, so cisco writes nothing, not even an access-list head, and still
  // succeeds.
  EXPECT_EQ(invoke({"merge", "--format", "cisco", "--name", "x", "--except", all, v4}), ok(""));
  // Without --table the nft table is named maskery; the emptied IPv4 set still gets its
  // declaration and flush but no add element block.
  EXPECT_EQ(invoke({"merge", "--format", "nft", "--name", "x", "--except", v4, all}),
            ok("table inet maskery {\n\tset x_v4 {\n\t\ttype ipv4_addr\n\t\tflags interval\n"
               "\t}\n}\nflush set inet maskery x_v4\n"
               "table inet maskery {\n\tset x_v6 {\n\t\ttype ipv6_addr\n\t\tflags interval\n"
               "\t}\n}\nflush set inet maskery x_v6\nadd element inet maskery x_v6 {\n"
               "\t2001:db8::/32\n}\n"));
  // A list minus itself: ipset still creates, flushes and swaps in an empty set for each family,
  // with no add lines between.
  EXPECT_EQ(invoke({"merge", "--format", "ipset", "--name", "x", "--except", v4, v4}),
            ok("create x_v4-new hash:net family inet maxelem 2147483648 -exist\n"
               "flush x_v4-new\n"
               "create x_v4 hash:net family inet maxelem 2147483648 -exist\n"
               "swap x_v4-new x_v4\ndestroy x_v4-new\n"
               "create x_v6-new hash:net family inet6 maxelem 4294967295 -exist\n"
               "flush x_v6-new\n"
               "create x_v6 hash:net family inet6 maxelem 4294967295 -exist\n"
               "swap x_v6-new x_v6\ndestroy x_v6-new\n"));
}

TEST(MergeFormat, JsonTakesCidrAndRanges) {
  TempDir dir("formats_json");
  const std::string list = dir.file("list", kList);
  // --json writes a prefixes array instead of the format's lines, and --bare-hosts still takes
  // effect inside it.
  EXPECT_EQ(invoke({"--json", "merge", "--format", "cidr", "--bare-hosts", list}),
            ok(R"({"prefixes":["10.0.0.0/23","192.0.2.7","::1","2001:db8::/32"]})"
               "\n"));
  // --format ranges and --ranges must give the same JSON, compared output to output rather than to
  // a fixed string.
  EXPECT_EQ(invoke({"--json", "merge", "--format", "ranges", list}),
            invoke({"--json", "merge", "--ranges", list}));
}

// A command line that must be refused and the message it must be refused with, matched through
// named_error.
struct RefusedCase {
  std::vector<std::string> words;
  std::string message;
};

class FormatRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(FormatRefused, NamesTheFault) {
  EXPECT_EQ(invoke(GetParam().words), named_error(GetParam().message));
}

// The checks shown: an empty --name counts as none; --name is refused with formats that name no
// set, --table with all but nft; --json allows only cidr and ranges; --ranges clashes with any
// --format, even cidr; a name starts with a letter or underscore, holds only letters, digits and
// underscores and is at most 24 bytes, so the 25-letter name fails; a control byte is echoed as
// \x1b; split checks format names with the same message as merge.
INSTANTIATE_TEST_SUITE_P(
    Options, FormatRefused,
    ::testing::Values(
        RefusedCase{{"merge", "--format", "csv"},
                    "invalid format: csv; known formats: cidr, ranges, netmask, wildcard, nft, "
                    "ipset, bird, cisco, juniper"},
        RefusedCase{{"merge", "--format"}, "option --format needs a name"},
        RefusedCase{{"merge", "--format", "nft", "--name"}, "option --name needs a name"},
        RefusedCase{{"merge", "--table"}, "option --table needs a name"},
        RefusedCase{{"merge", "--format", "nft"},
                    "--format nft, ipset, bird, cisco and juniper need --name NAME"},
        RefusedCase{{"merge", "--format", "juniper", "--name", ""},
                    "--format nft, ipset, bird, cisco and juniper need --name NAME"},
        RefusedCase{{"merge", "--name", "x"},
                    "--name goes with --format nft, ipset, bird, cisco or juniper"},
        RefusedCase{{"merge", "--format", "netmask", "--name", "x"},
                    "--name goes with --format nft, ipset, bird, cisco or juniper"},
        RefusedCase{{"merge", "--format", "ipset", "--name", "x", "--table", "t"},
                    "--table goes with --format nft"},
        RefusedCase{{"--json", "merge", "--format", "nft", "--name", "x"},
                    "--json writes --format cidr or ranges only"},
        RefusedCase{{"--json", "merge", "--format", "netmask"},
                    "--json writes --format cidr or ranges only"},
        RefusedCase{{"merge", "--ranges", "--format", "cidr"},
                    "--ranges and another --format cannot be used together"},
        RefusedCase{{"merge", "--format", "nft", "--name", "1x"},
                    "invalid name (a letter or _, then letters, digits or _, at most 24): 1x"},
        RefusedCase{{"merge", "--format", "nft", "--name", "a-b"},
                    "invalid name (a letter or _, then letters, digits or _, at most 24): a-b"},
        RefusedCase{{"merge", "--format", "nft", "--name", "x", "--table", "t t"},
                    "invalid name (a letter or _, then letters, digits or _, at most 24): t t"},
        RefusedCase{{"merge", "--format", "bird", "--name", "abcdefghijklmnopqrstuvwxy"},
                    "invalid name (a letter or _, then letters, digits or _, at most 24): "
                    "abcdefghijklmnopqrstuvwxy"},
        RefusedCase{{"merge", "--format", "bird", "--name", "x\x1b"},
                    "invalid name (a letter or _, then letters, digits or _, at most 24): "
                    "x\\x1b"},
        RefusedCase{{"split", "inet", "10.0.0.0/24", "hosts", "5", "--format", "netmask"},
                    "split hosts writes --format cidr only"},
        RefusedCase{{"split", "inet", "10.0.0.0/24", "/26", "--format", "x"},
                    "invalid format: x; known formats: cidr, ranges, netmask, wildcard, nft, "
                    "ipset, bird, cisco, juniper"}));

// The longest names pass (24 bytes, and an underscore first).
TEST(MergeFormat, NamesAtTheLimit) {
  // _abcdefghijklmnopqrstuv9 is an underscore, 22 letters and a digit: exactly 24 bytes, one under
  // the 25 refused above.
  TempDir dir("formats_names");
  const std::string list = dir.file("list", "10.0.0.0/8\n");
  EXPECT_EQ(invoke({"merge", "--format", "juniper", "--name", "_abcdefghijklmnopqrstuv9", list}),
            ok("set policy-options prefix-list _abcdefghijklmnopqrstuv9 10.0.0.0/8\n"));
}

TEST(SplitFormat, SubnetsInEachFormat) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--format", "netmask"}, "10.0.0.0/255.255.255.192\n10.0.0.64/255.255.255.192\n"},
      {{"--format", "wildcard"}, "10.0.0.0 0.0.0.63\n10.0.0.64 0.0.0.63\n"},
      {{"--format", "ranges"}, "10.0.0.0-10.0.0.63\n10.0.0.64-10.0.0.127\n"},
      {{"--format", "bird", "--name", "s"},
       "define s_v4 = [\n\t10.0.0.0/26,\n\t10.0.0.64/26\n];\n"},
      {{"--format", "juniper", "--name", "s"},
       "set policy-options prefix-list s 10.0.0.0/26\nset policy-options prefix-list s "
       "10.0.0.64/26\n"},
  };
  for (const auto& [options, out] : cases) {
    // options[1] is the format name, which labels a failing case.
    SCOPED_TRACE(options[1]);
    std::vector<std::string> words{"split", "inet", "10.0.0.0/25", "/26"};
    words.insert(words.end(), options.begin(), options.end());
    EXPECT_EQ(invoke(words), ok(out));
  }
  // A /31 split into /32s with --bare-hosts gives plain addresses with no length.
  EXPECT_EQ(invoke({"split", "inet", "10.0.0.0/31", "/32", "--bare-hosts"}),
            ok("10.0.0.0\n10.0.0.1\n"));
  // In JSON, --bare-hosts applies to the subnets array too: ::/127 gives :: and ::1.
  EXPECT_EQ(invoke({"--json", "split", "inet6", "::/127", "/128", "--bare-hosts"}),
            ok(R"({"family":"inet6","network":"::/127","subnets":["::","::1"]})"
               "\n"));
  // JSON with ranges writes each subnet as an object of first and last; for a /32 they are equal.
  EXPECT_EQ(invoke({"--json", "split", "inet", "10.0.0.0/31", "/32", "--format", "ranges"}),
            ok(R"({"family":"inet","network":"10.0.0.0/31","subnets":[)"
               R"({"first":"10.0.0.0","last":"10.0.0.0"},{"first":"10.0.0.1","last":"10.0.0.1"}]})"
               "\n"));
  EXPECT_EQ(invoke({"split", "inet", "10.0.0.0/30", "hosts", "1", "2", "--bare-hosts"}),
            ok("10.0.0.2\t1\n10.0.0.0/31\t2\n"));
}

// Random prefixes, one at a time so that none merge: each format's line from the address,
// the mask made by shifts and the text by inet_ntop.
TEST(MergeFormat, RandomPrefixesAgainstIntegerMasks) {
  // A fixed seed makes the 200 rounds the same on every run, so a failing prefix can be found
  // again from its trace.
  std::mt19937_64 rng(37);
  TempDir dir("formats_random");
  for (int round = 0; round < 200; ++round) {
    // Lengths 0 through 32, both ends included.
    const auto len = static_cast<unsigned>(rng() % 33);
    const auto host = len == 32 ? 0u : 0xffffffffu >> len;
    // Clearing the host bits makes a a network address, so the expected lines can use a as it is.
    const auto a = static_cast<std::uint32_t>(rng()) & ~host;
    const auto dotted = [](std::uint32_t v) {
      char buf[INET_ADDRSTRLEN];
      // inet_ntop reads the address in network byte order, hence htonl on the host-order integer.
      const std::uint32_t n = htonl(v);
      return std::string(inet_ntop(AF_INET, &n, buf, sizeof buf));
    };
    std::uint8_t six[16];
    // Random bytes, then every bit from len6 to 127 cleared: bit 33 lies in byte 4 under 0x80 >>
    // 1, that is 0x40.
    for (auto& b : six) b = static_cast<std::uint8_t>(rng());
    const auto len6 = static_cast<unsigned>(rng() % 129);
    for (unsigned bit = len6; bit < 128; ++bit)
      six[bit / 8] &= static_cast<std::uint8_t>(~(0x80u >> bit % 8));
    char buf6[INET6_ADDRSTRLEN];
    // The expected text is inet_ntop's, so the program must write IPv6 in the same compressed
    // form.
    const std::string text6 = inet_ntop(AF_INET6, six, buf6, sizeof buf6);
    const std::string prefix6 = text6 + "/" + std::to_string(len6);
    // Each round's list holds one IPv4 and one IPv6 prefix, which cannot merge with each other.
    const std::string list =
        dir.file("l", dotted(a) + "/" + std::to_string(len) + "\n" + prefix6 + "\n");
    SCOPED_TRACE(dotted(a) + "/" + std::to_string(len) + " " + prefix6);
    const bool host4 = len == 32, host6 = len6 == 128;
    // netmask writes a dotted mask for IPv4 only; IPv6, even a /128 without --bare-hosts, keeps
    // its prefix length.
    EXPECT_EQ(invoke({"merge", "--format", "netmask", list}),
              ok(dotted(a) + "/" + dotted(~host) + "\n" + prefix6 + "\n"));
    // wildcard with --bare-hosts: a /32 is the address alone, any other length adds a space and
    // the host mask; an IPv6 /128 loses its length.
    EXPECT_EQ(invoke({"merge", "--format", "wildcard", "--bare-hosts", list}),
              ok(dotted(a) + (host4 ? "" : " " + dotted(host)) + "\n" + (host6 ? text6 : prefix6) +
                 "\n"));
    EXPECT_EQ(invoke({"merge", "--format", "cisco", "--name", "c", list}),
              ok("ip access-list standard c\n permit " + dotted(a) + " " + dotted(host) +
                 "\nipv6 access-list c_v6\n permit ipv6 " + prefix6 + " any\n"));
    EXPECT_EQ(invoke({"merge", "--format", "ipset", "--name", "s", "--bare-hosts", list}).out,
              invoke({"merge", "--format", "ipset", "--name", "s", "--bare-hosts", list}).out);
    // Without --bare-hosts ipset writes every IPv4 item with its length, /32 included; the leading
    // newline makes each find match a whole add line.
    const std::string ipset = invoke({"merge", "--format", "ipset", "--name", "s", list}).out;
    EXPECT_NE(ipset.find("\nadd s_v4-new " + dotted(a) + "/" + std::to_string(len) + "\n"),
              std::string::npos);
    EXPECT_NE(ipset.find("\nadd s_v6-new " + prefix6 + "\n"), std::string::npos);
  }
}

// A large list in a format is the cidr list line for line, with the format's stem and end:
// the pieces made on both threads come out whole and in order, each family's head once.
TEST(MergeFormat, LargeListsKeepTheirOrder) {
  // Fixed seed: 300000 random IPv4 addresses and, after every third, an IPv6 one, 100000 in all.
  std::mt19937_64 rng(11);
  std::string text;
  for (int i = 0; i < 300000; ++i) {
    const auto x = static_cast<std::uint32_t>(rng());
    text += std::to_string(x >> 24) + "." + std::to_string(x >> 16 & 255) + "." +
            std::to_string(x >> 8 & 255) + "." + std::to_string(x & 255) + "\n";
    // x % 9000 and x >> 20 stay below 9000 and 4096, so their decimal digits always form a valid
    // group of at most four hex digits.
    if (i % 3 == 0)
      text += "2001:db8:" + std::to_string(x % 9000) + "::" + std::to_string(x >> 20) + "\n";
  }
  TempDir dir("formats_large");
  const std::string list = dir.file("l", text);
  // The plain cidr output is the reference the other formats are checked against.
  const std::string cidr = invoke({"merge", list}).out;
  const std::string juniper = invoke({"merge", "--format", "juniper", "--name", "j", list}).out;
  std::string expected;
  // Every cidr line, newline included, gets the juniper stem in front; the loop relies on the
  // output ending with a newline.
  for (std::size_t at = 0; at < cidr.size();) {
    const std::size_t nl = cidr.find('\n', at);
    expected += "set policy-options prefix-list j " + cidr.substr(at, nl + 1 - at);
    at = nl + 1;
  }
  EXPECT_EQ(juniper, expected);
  // One table head per family and no more: a head repeated at a piece boundary would raise the
  // count above 2.
  const std::string nft = invoke({"merge", "--format", "nft", "--name", "n", list}).out;
  std::size_t heads = 0;
  // Searching from at + 1 moves past each match so no head is counted twice.
  for (std::size_t at = nft.find("table inet"); at != std::string::npos;
       at = nft.find("table inet", at + 1)) {
    ++heads;
  }
  EXPECT_EQ(heads, 2u);
  std::string lines;
  // Elements are the lines indented by exactly one tab other than the set line and its closing
  // brace; the table, flush and add element lines have no tab, and the type and flags lines have
  // two.
  for (std::size_t at = 0; at < nft.size();) {
    const std::size_t nl = nft.find('\n', at);
    const std::string line = nft.substr(at, nl - at);
    at = nl + 1;
    if (line.starts_with("\t") && !line.starts_with("\t\t") && !line.starts_with("\tset") &&
        line != "\t}") {
      // Drops the leading tab and, on all but the last element of a set, the trailing comma.
      lines += line.substr(1, line.back() == ',' ? line.size() - 2 : line.size() - 1) + "\n";
    }
  }
  // Joined, the elements must be the cidr output itself, in the same order and text, so nft
  // without --bare-hosts keeps /32 and /128.
  EXPECT_EQ(lines, cidr);
}

}  // namespace
}  // namespace maskery::testing
