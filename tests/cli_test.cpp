// The command line end to end: words in, exact standard output, standard error and status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modes/mode_table.hpp"
#include "modes/words.hpp"
#include "test_support.hpp"
#include "version.hpp"

namespace maskery::testing {
namespace {

using Words = std::vector<std::string>;

// The words given to invoke and the whole Outcome expected, compared in one EXPECT_EQ.
struct Row {
  Words words;
  Outcome expected;
};

// Brackets each word so that empty words and blanks show in a trace; {"inet", ""} becomes
// "[inet][]".
std::string join(const Words& w) {
  std::string s;
  for (const auto& x : w) s += "[" + x + "]";
  return s;
}

// Each row runs through invoke under a trace of its words; EXPECT_EQ keeps going after a mismatch,
// so every row is reported.
void check_rows(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(join(row.words));
    EXPECT_EQ(invoke(row.words), row.expected);
  }
}

// Three failure shapes appear: usage_error for the whole usage text, bare_error for a message
// taken exactly as written (its own newline included), and named_error for a message written after
// the program's name. The rows follow the order in which the words are checked: family first, then
// the keyword of word 3, then the mask or length value, and the address last.
TEST(CommandLine, MissingAndWrongWords) {
  // Ends in a newline because bare_error writes its text as given, adding no newline of its own.
  const std::string bad_cidr = "invalid address/cidr specification\n";
  check_rows({
      {{}, usage_error()},
      {{"inet"}, usage_error()},
      {{"inet6"}, usage_error()},
      {{"inet", "hosts"}, usage_error()},
      {{"inet6", "hosts", "print"}, bare_error("invalid mask specification: print\n")},
      {{"stf"}, named_error("must specify an address family")},
      {{"stf", "inet"}, named_error("must specify ip address")},
      {{"stf", "inet6"}, named_error("must specify ip6 address or net")},
      {{"stf", "ipx", "10.0.0.1"}, named_error("invalid address family: ipx")},
      {{"stf", "ipx"}, named_error("invalid address family: ipx")},
      {{"stf", "print"}, named_error("invalid address family: print")},
      {{"int6"}, named_error("must specify ip6 address.")},
      {{"arpa6"}, named_error("must specify ip6 address.")},
      {{"arpa6", "::1"}, named_error("must specify a hostname.")},
      {{"int6", "::1"}, named_error("must specify a hostname.")},
      {{"INET", "10.0.0.0/24"}, named_error("`INET' is an invalid address family.")},
      {{"print"}, named_error("`print' is an invalid address family.")},
      {{""}, named_error("`' is an invalid address family.")},
      {{"-x"}, named_error("`-x' is an invalid address family.")},
      {{"--usage"}, named_error("`--usage' is an invalid address family.")},
      {{"inet", "--help"}, named_error("specify network bits or mask.")},
      {{"inet", "10.0.0.0"}, named_error("specify network bits or mask.")},
      {{"inet", "print"}, named_error("specify network bits or mask.")},
      {{"inet", "/24"}, bare_error(bad_cidr)},
      {{"inet", "10.0.0.0/"}, bare_error(bad_cidr)},
      {{"inet", "/"}, bare_error(bad_cidr)},
      {{"inet6", "//::1//"}, bare_error(bad_cidr)},
      {{"inet", "10.0.0.0", "netmask", "255.255.255.0", "foo"},
       named_error("invalid words near netmask")},
      {{"inet", "10.0.0.0", "netmask"}, named_error("invalid words near netmask")},
      {{"inet", "10.0.0.0", "prefixlen"}, named_error("invalid words near prefixlen")},
      {{"inet", "10.0.0.0", "mask"}, named_error("invalid words near mask")},
      {{"inet6", "::", "prefixlen", "64", "x"}, named_error("invalid words near prefixlen")},
      // The address word is only read by the report, after every word check.
      {{"inet", "bogus", "netmask", "255.255.255.0", "extra"},
       named_error("invalid words near netmask")},
      // A word 3 that is no keyword of the family is a usage error.
      {{"inet", "10.0.0.0", "print"}, usage_error()},
      {{"inet", "10.0.0.0", "foo", "24"}, usage_error()},
      {{"inet6", "::1", "mask", "ffff::"}, usage_error()},
      {{"inet", "10.0.0.0", "Netmask", "255.0.0.0"}, usage_error()},
      // A mask that does not convert is refused, not taken as all ones.
      {{"inet", "10.0.0.0", "netmask", "print"}, bare_error("invalid mask specification: print\n")},
      {{"inet6", "::1", "netmask", "bogus"}, bare_error("invalid mask specification: bogus\n")},
      {{"inet", "10.0.0.0", "mask", "1.2.3.4.5"},
       bare_error("invalid mask specification: 1.2.3.4.5\n")},
      {{"inet6", "::1", "netmask", "10.0.0.1"},
       bare_error("invalid mask specification: 10.0.0.1\n")},
      {{"inet", "10.0.0.0", "netmask", ""}, bare_error("invalid mask specification: \n")},
      // Negative lengths and lengths beyond 32-bit signed integers are refused.
      {{"inet", "10.0.0.0/-1"}, named_error("invalid prefix length: -1")},
      {{"inet", "10.0.0.0//-1/"}, named_error("invalid prefix length: -1")},
      {{"inet", "10.0.0.0", "prefixlen", "-5"}, named_error("invalid prefix length: -5")},
      {{"inet", "10.0.0.0/2147483648"}, named_error("invalid prefix length: 2147483648")},
      {{"inet6", "::/99999999999999999999999"},
       named_error("invalid prefix length: 99999999999999999999999")},
      {{"inet6", "::", "prefixlen", " -1x"}, named_error("invalid prefix length:  -1x")},
      // Address words.
      {{"inet", "300.1.1.1/24"}, named_error("invalid address specification")},
      {{"inet", "1.2.3.4.5", "prefixlen", "8"}, named_error("invalid address specification")},
      {{"inet6", "bogus/64"}, named_error("invalid address specification")},
      {{"inet6", "10.0.0.1/64"}, named_error("invalid address specification")},
      {{"inet", std::string(64, '1') + "/24"}, named_error("invalid address specification")},
      {{"inet", std::string(63, '0') + "1/24", "print"},
       named_error("invalid address specification")},
  });
}

// --help, as users read it: the usage text, then the lines of the table of modes.
const char* const kHelpAfterUsage = R"(       maskery arpa4 address hostname
       maskery zones [inet | inet6] network [rfc2317 | rfc4183 | range] [cnames]
       maskery merge [--ranges] [--skip-bad] [--common] [--except file]... [--reduce n] [file]...
       maskery merge [options] --format name [--name name] [--table name] [--bare-hosts] [file]...
       maskery grep [--invert] [--count] [--quiet] [--which] networks [file]...
       maskery grep [options] --in list [--in list]... [file]...
       maskery grep [--first | --field n] [-n] [-H | --no-filename] [--skip-bad] ...
       maskery contains networks item...
       maskery contains [--skip-bad] --in list [--in list]... item...
       maskery split [inet | inet6] network (/len | hosts count...) [--except file]...
       maskery split [inet | inet6] network /len [options] --format name [--name name]
       maskery batch [file]...
       maskery class [item]...
       maskery diff [--ranges] [--quiet] [--skip-bad] old new
       maskery count [--skip-bad] [file]...
       maskery compare [--csv [--header]] [--skip-bad] file file...
       maskery --json form...

Calculate IPv4 and IPv6 networks.

  inet|inet6 address/len, or address prefixlen len, netmask mask, mask inverse-mask
        report the network: first and last address, number of addresses, prefix
        length and masks; with print, every line starts with "; " and every
        address of the network is listed after the report
  inet|inet6 hosts count     the prefix length a network of count addresses needs
  arpa6|int6 address name    the PTR line of an IPv6 address (ip6.arpa or ip6.int)
  arpa4 address name         the PTR line of an IPv4 address (in-addr.arpa)
  stf inet address           the 6to4 prefix of an IPv4 address
  stf inet6 prefix           the IPv4 address inside a 6to4 prefix
  zones family network       the reverse zones that cover the network; rfc2317,
                             rfc4183 or range names a classless zone, cnames adds
                             the CNAME lines its parent zone needs
  merge [file]...            the addresses, prefixes and ranges of the files (or of
                             standard input) as the fewest prefixes
  grep networks [file]...    the lines that hold an address inside the networks
                             (comma-separated addresses, prefixes and ranges)
  contains networks item...  status 0 when every item lies inside the networks
  split family network /len  every subnet of that length; with --except, the free ones
  split family network hosts count...
                             blocks for the counts, largest first, lowest free first
  batch [file]...            one request per line, as if each were given here
  class [item]...            what each address, prefix or range (or line of standard
                             input) is: its class, the special-purpose registry row
                             that decides it, and global or not-global
  @name                      a named set, in place of a list file or a networks word:
                             @private-use, @documentation, @global, @non-global and
                             more (man maskery, NAMED SETS); a file named @x is ./@x
  diff old new               the addresses only in old (-prefix lines) and only in
                             new (+prefix lines); status 0 when there are none
  count [file]...            lines, items, prefixes and addresses of each list and of
                             their union, each family apart, exact
  compare file file...       for every pair of lists, the addresses of each, in both,
                             in one alone and in either

Options:
  --json          write each result as one JSON object on one line
  --ranges        (merge, diff) write first-last ranges instead of prefixes
  --except file   (merge, split) take the addresses listed in file out of the
                  result
  --skip-bad      (merge, grep, contains, diff, count, compare) name every bad line on
                  standard error and skip it
  --common        (merge) the addresses in every file rather than in any
  --reduce n      (merge) at most n prefixes a family that hold every address, with
                  the fewest addresses added
  --delegated     (merge, grep, contains, split) the files are the registries'
                  delegated statistics: their ipv4 and ipv6 rows
  --country cc[,cc]...
                  (merge, grep, contains, split) only the delegated rows of
                  these countries
  --status s[,s]...
                  (merge, grep, contains, split) only the delegated rows of
                  these statuses: allocated, assigned, available, reserved
  --unmap         (merge, grep, contains, split) items inside ::ffff:0:0/96
                  are the IPv4 items they carry
  --format name   (merge, split) write cidr, ranges, netmask, wildcard, or a file for
                  nft, ipset, bird, cisco or juniper (man maskery, FORMATS)
  --name name     (merge, split) the set, prefix list or access list the file fills
  --table name    (merge, split) the nft table of the sets (maskery)
  --bare-hosts    (merge, split) a single address without /32 or /128
  --in list       (grep, contains) the networks listed in a file; may be repeated
  --invert, --count, --quiet, --which
                  (grep) lines with no address inside; their number; nothing;
                  each matching address and the item that holds it
  --first, --field
                  (grep) only the first address of a line counts; only an address
                  that is the whole of field n (split at blanks, from 1;
                  [v6], v4:port and [v6]:port count as the address)
  --line-number, --with-filename, --no-filename
                  (grep) the line's number before it; the file's name before it
                  always; never
  --quiet         (grep, diff) write nothing: the status alone
  --csv           (compare) name1,name2,entries1,entries2,ips1,ips2,combined_ips,
                  common_ips lines, both families together
  --header        (compare) the csv's header line first
  -h, --help      print this help and exit
  -V, --version   print the version and exit

Exit status: 0 on success, 1 on any error (in batch: when any request failed);
grep, contains and diff: 0 yes, 1 no, 2 on an error.

Full documentation: man maskery
)";

// The help is the usage text followed by kHelpAfterUsage, and help_text() must be exactly what
// --help writes. -h as the first word wins over any later words, and the version line must name a
// version that is not empty.
TEST(CommandLine, HelpAndVersionAsTheFirstWord) {
  const Outcome help = ok(std::string(msg::usage) + kHelpAfterUsage);
  EXPECT_EQ(help_text(), help.out);
  EXPECT_EQ(invoke({"--help"}), help);
  EXPECT_EQ(invoke({"-h"}), help);
  EXPECT_EQ(invoke({"-h", "inet", "10.0.0.0/8"}), help);
  const Outcome version = ok("maskery " + std::string(kVersion) + "\n");
  EXPECT_EQ(invoke({"--version"}), version);
  EXPECT_EQ(invoke({"-V"}), version);
  EXPECT_NE(std::string(kVersion), "");
}

// A typo in a length is refused, never read as another length: "/abc" is not /0, "/24x" not
// /24, and "prefixlen print" does not list the whole space.
TEST(CommandLine, LengthWordsAreWholeNumbers) {
  // Each bad word is refused three ways. It is refused as a prefixlen value for both families
  // (print after it changes nothing), and after a slash. As a hosts count it is refused with the
  // mask message instead.
  for (const char* bad : {"abc", "24x", "24 ", "0x18", "64.0", "", "print", "+", "- 1", "2 4"}) {
    SCOPED_TRACE(bad);
    const Outcome refused = named_error(std::string("invalid prefix length: ") + bad);
    EXPECT_EQ(invoke({"inet", "10.0.0.0", "prefixlen", bad}), refused);
    EXPECT_EQ(invoke({"inet6", "::", "prefixlen", bad, "print"}), refused);
    if (*bad != '\0') {
      EXPECT_EQ(invoke({"inet", std::string("10.0.0.0/") + bad}), refused);
    }
    EXPECT_EQ(invoke({"inet", "hosts", bad}),
              bare_error(std::string("invalid mask specification: ") + bad + "\n"));
  }
  // "print" in the length place is a length typo, not a request to list addresses.
  EXPECT_EQ(invoke({"inet", "10.0.0.0", "prefixlen", "print"}),
            named_error("invalid prefix length: print"));
  EXPECT_EQ(invoke({"inet", "10.0.0.0/-1"}), named_error("invalid prefix length: -1"));
  EXPECT_EQ(invoke({"inet", "10.0.0.0/2147483648"}),
            named_error("invalid prefix length: 2147483648"));
  // A count has no exponent form: "1e3" is not 1000.
  EXPECT_EQ(invoke({"inet", "hosts", "1e3"}), bare_error("invalid mask specification: 1e3\n"));
  // Leading blanks and one + are allowed before the digits, while trailing blanks ("24 ") are
  // refused by the loop above; so "/ +24" gives the same report as "/24".
  EXPECT_EQ(invoke({"inet", "10.0.0.0/ +24"}), invoke({"inet", "10.0.0.0/24"}));
  EXPECT_EQ(invoke({"inet", "hosts", "\t+12"}), invoke({"inet", "hosts", "12"}));
}

// An address word can be at most 63 characters. 62 zeros and a 1 make 63, an octal form that is
// accepted; one more zero makes 64, which is refused rather than cut down.
TEST(CommandLine, AddressFieldHoldsSixtyThreeCharacters) {
  // 63 characters of octal zeros and a 1 are still an address; 64 are refused, never cut.
  const std::string addr63 = std::string(62, '0') + "1";
  EXPECT_EQ(invoke({"inet", addr63 + "/32"}).status, 0);
  EXPECT_EQ(invoke({"inet", "0" + addr63 + "/32"}), named_error("invalid address specification"));
}

const char* const kReport192 =
    "range:       192.168.1.0 > 192.168.1.255\n"
    "range b10:   3232235776 > 3232236031\n"
    "range b16:   0xc0a80100 > 0xc0a801ff\n"
    "hosts:       256\n"
    "prefixlen:   24\n"
    "netmask:     255.255.255.0\n"
    "mask:        0.0.0.255\n";

TEST(Ipv4Report, WorkedExamplesAndEdges) {
  check_rows({
      {{"inet", "192.168.1.77/24"}, ok(kReport192)},
      {{"inet", "192.168.1.77/30", "print"},
       ok("; range:       192.168.1.76 > 192.168.1.79\n"
          "; range b10:   3232235852 > 3232235855\n"
          "; range b16:   0xc0a8014c > 0xc0a8014f\n"
          "; hosts:       4\n"
          "; prefixlen:   30\n"
          "; netmask:     255.255.255.252\n"
          "; mask:        0.0.0.3\n"
          "192.168.1.76\n192.168.1.77\n192.168.1.78\n192.168.1.79\n")},
      {{"inet", "10.1.2.3/32", "print"},
       ok("; range:       10.1.2.3 > 10.1.2.3\n"
          "; range b10:   167838211 > 167838211\n"
          "; range b16:   0xa010203 > 0xa010203\n"
          "; hosts:       1\n"
          "; prefixlen:   32\n"
          "; netmask:     255.255.255.255\n"
          "; mask:        0.0.0.0\n"
          "10.1.2.3\n")},
      {{"inet", "0.0.0.0/32", "print"},
       ok("; range:       0.0.0.0 > 0.0.0.0\n"
          "; range b10:   0 > 0\n"
          "; range b16:   0x0 > 0x0\n"
          "; hosts:       1\n"
          "; prefixlen:   32\n"
          "; netmask:     255.255.255.255\n"
          "; mask:        0.0.0.0\n"
          "0.0.0.0\n")},
      {{"inet", "10.1.2.3/31"},
       ok("range:       10.1.2.2 > 10.1.2.3\n"
          "range b10:   167838210 > 167838211\n"
          "range b16:   0xa010202 > 0xa010203\n"
          "hosts:       2\n"
          "prefixlen:   31\n"
          "netmask:     255.255.255.254\n"
          "mask:        0.0.0.1\n")},
      {{"inet", "10.1.2.3/0"},
       ok("range:       0.0.0.0 > 255.255.255.255\n"
          "range b10:   0 > 4294967295\n"
          "range b16:   0x0 > 0xffffffff\n"
          "hosts:       4294967296\n"
          "prefixlen:   0\n"
          "netmask:     0.0.0.0\n"
          "mask:        255.255.255.255\n")},
      // The top of the space: the listing stops after the last address instead of wrapping.
      {{"inet", "255.255.255.254/31", "print"},
       ok("; range:       255.255.255.254 > 255.255.255.255\n"
          "; range b10:   4294967294 > 4294967295\n"
          "; range b16:   0xfffffffe > 0xffffffff\n"
          "; hosts:       2\n"
          "; prefixlen:   31\n"
          "; netmask:     255.255.255.254\n"
          "; mask:        0.0.0.1\n"
          "255.255.255.254\n255.255.255.255\n")},
      // All ones is an address like any other.
      {{"inet", "255.255.255.255/32"},
       ok("range:       255.255.255.255 > 255.255.255.255\n"
          "range b10:   4294967295 > 4294967295\n"
          "range b16:   0xffffffff > 0xffffffff\n"
          "hosts:       1\n"
          "prefixlen:   32\n"
          "netmask:     255.255.255.255\n"
          "mask:        0.0.0.0\n")},
      {{"inet", "255.255.255.255/24"},
       ok("range:       255.255.255.0 > 255.255.255.255\n"
          "range b10:   4294967040 > 4294967295\n"
          "range b16:   0xffffff00 > 0xffffffff\n"
          "hosts:       256\n"
          "prefixlen:   24\n"
          "netmask:     255.255.255.0\n"
          "mask:        0.0.0.255\n")},
      // Classic address forms: one number, two numbers, octal.
      {{"inet", "10/8"},
       ok("range:       0.0.0.0 > 0.255.255.255\n"
          "range b10:   0 > 16777215\n"
          "range b16:   0x0 > 0xffffff\n"
          "hosts:       16777216\n"
          "prefixlen:   8\n"
          "netmask:     255.0.0.0\n"
          "mask:        0.255.255.255\n")},
      {{"inet", "10.1/16"},
       ok("range:       10.0.0.0 > 10.0.255.255\n"
          "range b10:   167772160 > 167837695\n"
          "range b16:   0xa000000 > 0xa00ffff\n"
          "hosts:       65536\n"
          "prefixlen:   16\n"
          "netmask:     255.255.0.0\n"
          "mask:        0.0.255.255\n")},
      {{"inet", "010.0.0.1/24"},
       ok("range:       8.0.0.0 > 8.0.0.255\n"
          "range b10:   134217728 > 134217983\n"
          "range b16:   0x8000000 > 0x80000ff\n"
          "hosts:       256\n"
          "prefixlen:   24\n"
          "netmask:     255.255.255.0\n"
          "mask:        0.0.0.255\n")},
      // A netmask with holes counts by its one bits: 255.0.255.0 is a /16.
      {{"inet", "10.0.0.1", "netmask", "255.0.255.0"}, invoke({"inet", "10.0.0.1/16"})},
      // Lengths above 32 name the one address, as lengths above 128 do for IPv6.
      {{"inet", "10.1.2.3/33", "print"},
       ok("; range:       10.1.2.3 > 10.1.2.3\n"
          "; range b10:   167838211 > 167838211\n"
          "; range b16:   0xa010203 > 0xa010203\n"
          "; hosts:       0\n"
          "; prefixlen:   33\n"
          "; netmask:     255.255.255.255\n"
          "; mask:        0.0.0.0\n"
          "10.1.2.3\n")},
      {{"inet", "10.1.2.3", "prefixlen", "2147483647"},
       ok("range:       10.1.2.3 > 10.1.2.3\n"
          "range b10:   167838211 > 167838211\n"
          "range b16:   0xa010203 > 0xa010203\n"
          "hosts:       0\n"
          "prefixlen:   2147483647\n"
          "netmask:     255.255.255.255\n"
          "mask:        0.0.0.0\n")},
  });
}

TEST(Ipv4Report, EveryWayOfGivingTheLengthAgrees) {
  for (const Words& w : std::vector<Words>{
           {"inet", "192.168.1.77", "prefixlen", "24"},
           {"inet", "192.168.1.77", "netmask", "255.255.255.0"},
           {"inet", "192.168.1.77", "mask", "0.0.0.255"},
           {"inet", "192.168.1.0/24"},
           {"inet", "192.168.1.77//24"},
           {"inet", "192.168.1.77/24/8"},
           {"inet", "192.168.1.77/24", "a", "b", "c"},
           {"inet", "192.168.1.77/ 24"},
           {"inet", "192.168.1.77/+24"},
           {"inet", "192.168.1.77/024"},  // leading zeros stay decimal
           {"inet", "192.168.1.77", "prefixlen", " 24"},
           {"inet", "192.168.1.77 trailing words/24"},
           {"inet", "0xc0a8014d/24"},
           {"inet", "192.168.333/24"},
       }) {
    SCOPED_TRACE(join(w));
    EXPECT_EQ(invoke(w), ok(kReport192));
  }
}

// IPv6 reports have no decimal, hex or netmask lines, and their hosts count is exact up to 2^128.
// For example /64 gives 18446744073709551616 = 2^64 and /10 gives 2^118. A netmask counts its one
// bits (ffff:ff00:: is 24), upper-case input comes out lower-case, and an IPv4-mapped address
// keeps its dotted tail.
TEST(Ipv6Report, WorkedExamplesAndEdges) {
  check_rows({
      {{"inet6", "2001:db8::1/126", "print"},
       ok("; range:       2001:db8:: > 2001:db8::3\n"
          "; hosts:       4\n"
          "; prefixlen:   126\n"
          "; mask:        ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffc\n"
          "2001:db8::\n2001:db8::1\n2001:db8::2\n2001:db8::3\n")},
      {{"inet6", "2001:db8::1/64"},
       ok("range:       2001:db8:: > 2001:db8::ffff:ffff:ffff:ffff\n"
          "hosts:       18446744073709551616\n"
          "prefixlen:   64\n"
          "mask:        ffff:ffff:ffff:ffff::\n")},
      {{"inet6", "fe80::1/10"},
       ok("range:       fe80:: > febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n"
          "hosts:       332306998946228968225951765070086144\n"
          "prefixlen:   10\n"
          "mask:        ffc0::\n")},
      {{"inet6", "2001:db8::1/61"},
       ok("range:       2001:db8:: > 2001:db8:0:7:ffff:ffff:ffff:ffff\n"
          "hosts:       147573952589676412928\n"
          "prefixlen:   61\n"
          "mask:        ffff:ffff:ffff:fff8::\n")},
      {{"inet6", "2001:db8::1/128", "print"},
       ok("; range:       2001:db8::1 > 2001:db8::1\n"
          "; hosts:       1\n"
          "; prefixlen:   128\n"
          "; mask:        ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n"
          "2001:db8::1\n")},
      {{"inet6", "2001:db8::1/129", "print"},
       ok("; range:       2001:db8::1 > 2001:db8::1\n"
          "; hosts:       0\n"
          "; prefixlen:   129\n"
          "; mask:        ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n"
          "2001:db8::1\n")},
      {{"inet6", "1::/0"},
       ok("range:       :: > ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n"
          "hosts:       340282366920938463463374607431768211456\n"
          "prefixlen:   0\n"
          "mask:        ::\n")},
      {{"inet6", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127", "print"},
       ok("; range:       ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe > "
          "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n"
          "; hosts:       2\n"
          "; prefixlen:   127\n"
          "; mask:        ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe\n"
          "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe\nffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n")},
      {{"inet6", "2001:db8::1", "netmask", "ffff:ff00::"},
       ok("range:       2001:d00:: > 2001:dff:ffff:ffff:ffff:ffff:ffff:ffff\n"
          "hosts:       20282409603651670423947251286016\n"
          "prefixlen:   24\n"
          "mask:        ffff:ff00::\n")},
      {{"inet6", "2001:DB8::A/64"},
       ok("range:       2001:db8:: > 2001:db8::ffff:ffff:ffff:ffff\n"
          "hosts:       18446744073709551616\n"
          "prefixlen:   64\n"
          "mask:        ffff:ffff:ffff:ffff::\n")},
      {{"inet6", "::ffff:10.0.0.1/120"},
       ok("range:       ::ffff:10.0.0.0 > ::ffff:10.0.0.255\n"
          "hosts:       256\n"
          "prefixlen:   120\n"
          "mask:        ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00\n")},
      {{"inet6", "fd00::", "netmask", "ffff::", "x"}, named_error("invalid words near netmask")},
  });
}

// What the command line hands to the report.
struct Handover {
  // The words given to read_original_form.
  Words words;
  // The family taken from the first word.
  Family af;
  // The address text as given; it is not checked at this stage, so "bogus" is handed over
  // unchanged.
  std::string address;
  unsigned long bits;
  // True when print asks for every address to be listed after the report.
  bool with_listing;
};

// Looks at the parse alone, without running the report: the request must be the ReportRequest
// alternative of the FormRequest variant, and its network part must carry the family, the address
// text, the length and the listing flag. "/-0" reads as 0 even though negative lengths are
// refused, and a stray word before print still leaves the listing on.
TEST(CommandLine, HandsOverTheRequest) {
  const std::vector<Handover> rows = {
      {{"inet", "10.0.0.0/24"}, Family::inet, "10.0.0.0", 24, false},
      {{"inet", "10.0.0.0//24"}, Family::inet, "10.0.0.0", 24, false},
      {{"inet", "10.0.0.0/24/8"}, Family::inet, "10.0.0.0", 24, false},
      {{"inet", "10.0.0.0/24", "a", "b", "c"}, Family::inet, "10.0.0.0", 24, false},
      {{"inet", "10.0.0.0/-0"}, Family::inet, "10.0.0.0", 0, false},
      {{"inet", "10.0.0.0/24", "print"}, Family::inet, "10.0.0.0", 24, true},
      {{"inet", "10.0.0.0", "netmask", "255.255.255.0"}, Family::inet, "10.0.0.0", 24, false},
      {{"inet", "10.0.0.0", "netmask", "255.255.255.0", "foo", "print"},
       Family::inet,
       "10.0.0.0",
       24,
       true},
      {{"inet", "10.0.0.0", "netmask", "255.255.255.255"}, Family::inet, "10.0.0.0", 32, false},
      {{"inet", "10.0.0.0", "netmask", "255.0.255.0"}, Family::inet, "10.0.0.0", 16, false},
      {{"inet", "10.0.0.0", "mask", "0.0.0.255"}, Family::inet, "10.0.0.0", 24, false},
      {{"inet", "10.0.0.0", "mask", "255.255.255.255"}, Family::inet, "10.0.0.0", 0, false},
      {{"inet", "10.0.0.0", "prefixlen", "0", "print"}, Family::inet, "10.0.0.0", 0, true},
      {{"inet", "bogus", "prefixlen", "8"}, Family::inet, "bogus", 8, false},
      {{"inet6", "fd00:1:2:3::", "netmask", "ffff:ffff:ffff:ffff::"},
       Family::inet6,
       "fd00:1:2:3::",
       64,
       false},
      {{"inet6", "fd00:1:2:3::/56", "print"}, Family::inet6, "fd00:1:2:3::", 56, true},
      {{"inet6", "::", "prefixlen", "2147483647"}, Family::inet6, "::", 2147483647, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(join(row.words));
    // The pointers point into row.words, so they stay valid only while row lives; no closing null
    // pointer is added.
    std::vector<const char*> argv;
    for (const auto& w : row.words) argv.push_back(w.c_str());
    const FormRequest request = read_original_form(argv);
    const auto* report = std::get_if<ReportRequest>(&request);
    // ASSERT stops this row, since the checks below would follow a null pointer.
    ASSERT_NE(report, nullptr);
    const NetworkWords* cd = &report->network;
    EXPECT_EQ(cd->af, row.af);
    EXPECT_EQ(cd->address, row.address);
    EXPECT_EQ(cd->bits, row.bits);
    EXPECT_EQ(cd->with_listing, row.with_listing);
  }
}

// These forms read only the words they need. hosts 100 has theoretical length 32 − log2(100) ≈
// 25.356, rounded down to 25, which holds 2^(32−25) = 128 hosts. For int6, "print" is simply the
// hostname; arpa6 and stf ignore any word after their own.
TEST(CommandLine, SingleShotModesIgnoreLaterWordsAndPrint) {
  EXPECT_EQ(invoke({"inet", "hosts", "100", "print"}),
            ok("theoretical len: 25.356143810225276524761284235865\n"
               "working len:     25\n"
               "hosts:           128\n"));
  EXPECT_EQ(invoke({"int6", "::1", "print"}),
            ok("1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.int.\tIN\tPTR\t"
               "print\n"));
  EXPECT_EQ(invoke({"arpa6", "::1", "localhost.", "print"}),
            invoke({"arpa6", "::1", "localhost."}));
  EXPECT_EQ(invoke({"stf", "inet", "192.0.2.1", "extra"}), invoke({"stf", "inet", "192.0.2.1"}));
}

// A failure of a yes/no mode (grep, contains) has status 2.
Outcome named_error2(const std::string& text) {
  // Same shape as a named error, but with status 2, as grep and contains keep 1 for "no".
  return {"", "maskery: " + text + "\n", 2};
}

// The words of the modes with options, read by the one option reader: an option spelled
// long or short, with its value after "=" or as the next word, before or after the other
// words, or the other words after "--", reads as the same request.
TEST(CommandLine, OptionsReadAlikeInEveryPlace) {
  // Every group is a list of spellings that must give one identical Outcome: "=value" or the next
  // word, long or short names, an option before or after the operands, or the operands after "--".
  TempDir dir("options");
  const std::string list = dir.file("list", "10.0.0.0/30\n");
  const std::string items = dir.file("items", "10.0.0.0/29\n192.0.2.0/24\n");
  const std::string log = dir.file("log", "a 10.0.0.1\nb 192.0.2.1\nc 10.9.9.9\n");
  const std::vector<std::vector<Words>> same = {
      {{"merge", "--except", list, items},
       {"merge", "--except=" + list, items},
       {"merge", items, "--except", list},
       {"merge", "--except", list, "--", items}},
      {{"merge", "--ranges", "--common", items, items},
       {"merge", items, "--common", items, "--ranges"}},
      {{"grep", "--invert", "--count", "10.0.0.0/8", log},
       {"grep", "-v", "-c", "10.0.0.0/8", log},
       {"grep", "10.0.0.0/8", "-c", log, "--invert"},
       {"grep", "-v", "-c", "--", "10.0.0.0/8", log}},
      {{"grep", "--which", "--in", list, log},
       {"grep", "--in=" + list, log, "--which"},
       {"grep", "--in", list, "--which", "--", log}},
      {{"split", "inet", "10.0.0.0/24", "/27", "--except", list},
       {"split", "inet", "10.0.0.0/24", "/27", "--except=" + list},
       {"split", "inet", "10.0.0.0/24", "--except", list, "/27"},
       {"split", "--except", list, "inet", "10.0.0.0/24", "/27"},
       {"split", "--except", list, "--", "inet", "10.0.0.0/24", "/27"}},
      {{"split", "inet", "10.0.0.0/24", "hosts", "5", "60", "--except", list},
       {"split", "inet", "10.0.0.0/24", "hosts", "5", "--except", list, "60"},
       {"split", "inet", "10.0.0.0/24", "--except=" + list, "hosts", "5", "60"}},
  };
  for (const auto& group : same) {
    // The first spelling of a group is the reference the others are compared against.
    const Outcome first = invoke(group[0]);
    SCOPED_TRACE(join(group[0]));
    ASSERT_EQ(first.status, 0) << first;  // a real result, not one failure seen twice
    ASSERT_NE(first.out, "");
    for (const auto& words : group) {
      SCOPED_TRACE(join(words));
      EXPECT_EQ(invoke(words), first);
    }
  }
}

// What the option reader refuses, and how: the messages of before, status 2 for grep and
// contains, and the wrong word named.
TEST(CommandLine, OptionsRefused) {
  // The status follows the mode: grep and contains fail with 2, the others as named_error. The
  // word named in a message is the first wrong one in word order. "--" makes the following word an
  // operand even if it looks like an option, which is why "--ranges" after it is opened as a file.
  TempDir dir("refused");
  const std::string items = dir.file("items", "10.0.0.0/29\n");
  check_rows({
      {{"merge", "--except"}, named_error("option --except needs a file")},
      {{"merge", items, "--except"}, named_error("option --except needs a file")},
      {{"merge", "--ranges=x"}, named_error("invalid option: --ranges=x")},
      {{"merge", "-r"}, named_error("invalid option: -r")},
      {{"merge", "--rang"}, named_error("invalid option: --rang")},
      {{"merge", "-5"}, named_error("invalid option: -5")},
      {{"merge", "--bogus", "--except"}, named_error("invalid option: --bogus")},
      {{"merge", "--json"}, named_error("--json must be the first word")},
      {{"merge", "--", "--ranges"}, named_error("--ranges: No such file or directory")},
      {{"grep", "--in"}, named_error2("option --in needs a file")},
      {{"grep", "-vc", "10.0.0.0/8"}, named_error2("invalid option: -vc")},
      {{"grep", "--invert=1", "10.0.0.0/8"}, named_error2("invalid option: --invert=1")},
      {{"grep", "--json", "10.0.0.0/8"}, named_error2("--json must be the first word")},
      {{"grep", "--which", "-v", "10.0.0.0/8"},
       named_error2("--which and --invert cannot be used together")},
      {{"grep", "-c"}, named_error2("must specify networks (or --in LIST)")},
      {{"grep", "-x", "--in"}, named_error2("invalid option: -x")},
      {{"contains", "10.0.0.0/8"}, named_error2("must specify an address, prefix or range")},
      {{"contains"}, named_error2("must specify networks (or --in LIST)")},
      {{"split", "inet", "10.0.0.0/24", "/26", "--except"},
       named_error("option --except needs a file")},
      {{"split", "inet", "10.0.0.0/24", "/26", "--json"},
       named_error("--json must be the first word")},
      // Words missing at the end: split's own before an option's value, as they stand first.
      {{"split", "inet", "10.0.0.0/24", "hosts", "--except"}, named_error("must specify a count")},
      {{"split", "inet", "--except"}, named_error("must specify a network")},
      // Words are checked in the order they stand.
      {{"split", "ipx", "10.0.0.0/24", "/26", "--bogus"},
       named_error("invalid address family: ipx")},
      {{"split", "--bogus", "ipx", "10.0.0.0/24", "/26"}, named_error("invalid option: --bogus")},
      // batch and contains take no options: every word is a file or an item.
      {{"batch", "-x"}, named_error("-x: No such file or directory")},
      {{"batch", "x", "--json"}, named_error("--json must be the first word")},
  });
}

// split reads its options with the same reader: an unknown option is an option, "--" ends
// them, an option's value is the word after it, and a wrong split word is the one named.
TEST(CommandLine, SplitNamesTheWordThatIsWrong) {
  // Reading a missing file proves which word --except took as its value.
  TempDir dir("split_words");
  const std::string eo = (dir.path() / "eo").string();  // no such file
  check_rows({
      // "--except" takes "eo" as its file; "/26" is the length.
      {{"split", "inet", "10.0.0.0/24", "--except", eo, "/26"},
       named_error(eo + ": No such file or directory")},
      // Not /LEN nor "hosts": that word, not the one after it.
      {{"split", "inet", "10.20.0.0/16", "host", "500"}, named_error("invalid split word: host")},
      {{"split", "inet6", "2001:db8::/32", "hots", "1", "2"},
       named_error("invalid split word: hots")},
      {{"split", "inet", "10.20.0.0/16", "/2x", "500"}, named_error("invalid split word: /2x")},
      // A length, then a word too many: the word too many.
      {{"split", "inet", "10.20.0.0/16", "/24", "500"}, named_error("invalid split word: 500")},
      {{"split", "inet", "10.20.0.0/16", "24", "x"}, named_error("invalid split word: x")},
      // Alone, the length is read by the split, as before.
      {{"split", "inet", "10.20.0.0/16", "host"}, named_error("invalid prefix length: host")},
      // An option is an option wherever it stands.
      {{"split", "inet", "10.0.0.0/24", "/26", "--bogus"}, named_error("invalid option: --bogus")},
      {{"split", "inet", "10.0.0.0/24", "--bogus", "/26"}, named_error("invalid option: --bogus")},
      {{"split", "inet", "10.0.0.0/24", "hosts", "5", "-x"}, named_error("invalid option: -x")},
      {{"split", "inet", "10.0.0.0/24", "hosts", "5", "--json"},
       named_error("--json must be the first word")},
      // "-" and a digit is a number, for the length or count to name.
      {{"split", "inet", "10.0.0.0/8", "-8"}, named_error("invalid prefix length: -8")},
      // After "--", every word is a split word.
      {{"split", "inet", "10.0.0.0/24", "/26", "--", "--except"},
       named_error("invalid split word: --except")},
      {{"split", "inet", "10.0.0.0/24", "--", "/26"},
       invoke({"split", "inet", "10.0.0.0/24", "/26"})},
  });
  // Checks that the "--" form succeeds, so that its match with the plain form is a real result and
  // not two identical failures.
  EXPECT_EQ(invoke({"split", "inet", "10.0.0.0/24", "--", "/26"}).status, 0);
}

// Standard output that refuses a write ends the run with a WriteFailure, whatever the mode;
// its status is the mode's (2 for grep and contains), and it stays a WriteFailure on the way.
TEST(CommandLine, WriteFailureKeepsItsTypeAndTakesTheModesStatus) {
  // Every write reaching the sink throws WriteFailure, standing in for standard output that
  // refuses writes.
  class RefusingSink final : public Sink {
   protected:
    // drain is where buffered output leaves the Sink, so the failure appears whether the mode
    // writes during the run or only at the flush.
    void drain(const char*, std::size_t) override { throw WriteFailure("write error: refused"); }
  };
  // The rows cover the yes/no modes (status 2) and the others (status 1), and include batch to
  // check that a write failure inside one request is not turned into a reported line.
  TempDir dir("refusing");
  const std::string items = dir.file("items", "10.0.0.0/29\n");
  const std::string log = dir.file("log", "a 10.0.0.1\n");
  const std::string requests = dir.file("requests", "inet 10.0.0.0/30\n");
  const std::vector<std::pair<Words, int>> rows = {
      {{"grep", "10.0.0.0/8", log}, 2},
      {{"grep", "--count", "10.0.0.0/8", log}, 2},
      {{"--json", "contains", "10.0.0.0/8", "10.0.0.1"}, 2},
      {{"merge", items}, 1},
      {{"split", "inet", "10.0.0.0/24", "/26"}, 1},
      {{"batch", requests}, 1},
      {{"inet", "10.0.0.0/24"}, 1},
  };
  // Each row must end in a WriteFailure that carries its mode's status and renders with the
  // program name.
  for (const auto& [words, status] : rows) {
    SCOPED_TRACE(join(words));
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    RefusingSink out;
    // The diagnostics are collected in memory, so only the output side fails.
    StringDiagnostics diag;
    try {
      run(argv, out, diag);
      // Without this flush, output still held in the buffer would never reach drain, and no
      // failure would be seen.
      out.flush();  // as main does after the run
      ADD_FAILURE() << "no failure";
    } catch (const WriteFailure& f) {
      EXPECT_EQ(f.status(), status);
      EXPECT_EQ(f.render("maskery"), "maskery: write error: refused\n");
    } catch (const Failure& f) {
      ADD_FAILURE() << "a WriteFailure became a plain Failure: " << f.text();
    }
  }
}

// The table of modes is what the command line reads: every row is reached by its name (and
// its alias), and by nothing else; a word that is no row is the original forms' to name.
TEST(ModeTable, EveryRowIsReachedByItsFirstWord) {
  // Names already checked, so that a name appearing twice in the table fails the test.
  std::vector<std::string_view> seen;
  for (const Mode& m : modes()) {
    SCOPED_TRACE(m.name);
    // find_mode must return the row itself, the same address as the table entry, and not merely a
    // row with an equal name.
    EXPECT_EQ(find_mode(m.name), &m);
    if (!m.alias.empty()) {
      EXPECT_EQ(find_mode(m.alias), &m);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), m.name), 0);
    seen.push_back(m.name);
    // A row with no command would match its name but have nothing to run.
    EXPECT_NE(m.command, nullptr);
    // Every row says something in --help.
    EXPECT_TRUE(!m.summary.empty() || m.name == "inet6" || m.name == "int6");
  }
  // Neither case variants, keywords, an empty word nor --json name a row; such words are left to
  // the original forms to report.
  for (const char* other : {"--json", "INET", "", "-x", "hosts", "print", "merge2"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(find_mode(other), nullptr);
  }
  // The options of a row are listed by --help under its name.
  const std::string help = help_text();
  for (const Mode& m : modes()) {
    for (const Option& o : m.options) {
      SCOPED_TRACE(o.name);
      EXPECT_NE(help.find(o.name), std::string::npos);
      // Every option must start with "--", and it must have a value placeholder exactly when it
      // names what it needs, so that its help line and its error message match.
      EXPECT_EQ(o.name.substr(0, 2), "--");
      EXPECT_EQ(o.value.empty(), o.needs.empty());
    }
  }
}

// A failure's status is its row's: 2 for the modes whose 1 means "no", 1 for every other.
TEST(ModeTable, FailureStatusIsTheRows) {
  // Gives each mode an option that no mode accepts, so every mode that does not start with "--"
  // must fail with its own failure_status. The modes named with "--" (help and version) ignore the
  // word, succeed and write nothing to standard error.
  for (const Mode& m : modes()) {
    SCOPED_TRACE(m.name);
    // A word that no mode takes: every mode but the help and the version fails on it.
    const Outcome got = invoke({std::string(m.name), "--bogus-option"});
    EXPECT_EQ(got.status, m.name.starts_with("--") ? 0 : m.failure_status) << got;
    EXPECT_EQ(got.err.empty(), m.name.starts_with("--"));
  }
  // Fixed examples alongside the table-driven loop, so a wrong failure_status in the table is
  // caught as well: grep and contains fail with 2, merge with 1.
  EXPECT_EQ(invoke({"grep", "--bogus-option"}).status, 2);
  // contains given "-" as its networks and "-" as its item still fails with 2.
  EXPECT_EQ(invoke({"contains", "-", "-"}).status, 2);
  EXPECT_EQ(invoke({"merge", "--bogus-option"}).status, 1);
}

}  // namespace
}  // namespace maskery::testing
