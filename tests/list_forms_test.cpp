// The forms of list input: ADDRESS/NETMASK items, labels after a tab, the registries'
// delegated statistics (--delegated, --country, --status) and IPv4-mapped items taken as
// IPv4 (--unmap), in every mode that reads list files.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lists/delegated.hpp"
#include "lists/list_input.hpp"
#include "oracle.hpp"
#include "test_support.hpp"
#include "wide.hpp"

namespace maskery::testing {
namespace {

class ListForms : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& text) {
    return tmp_.file(name, text);
  }
  TempDir tmp_{"list_forms"};
};

std::string v4(std::uint32_t v) {
  return ntop(Address::v4(v));
}

// A list's lines, and what merge makes of them: its output, or the message after "FILE".
struct LineCase {
  std::string lines, out, message;
};

// Each case runs merge on a one-file list; the rows below cover netmasks that are turned into
// prefix lengths, netmasks that are rejected, and labels after a tab.
TEST_F(ListForms, NetmasksAndLabelsInMerge) {
  // One byte past the 255-byte limit, so that the last label case is rejected.
  const std::string long_label(256, 'x');
  const std::vector<LineCase> cases = {
      {"10.0.0.0/255.0.0.0\n", "10.0.0.0/8\n", ""},
      {"10.1.2.3/255.255.255.0\n", "10.1.2.0/24\n", ""},
      {"10.1.2.3/255.255.255.255\n", "10.1.2.3/32\n", ""},
      {"10.1.2.3/0.0.0.0\n", "0.0.0.0/0\n", ""},
      {"192.168.0.0/255.255.254.0 # two /24\n", "192.168.0.0/23\n", ""},
      {"10.0.0.0/255.0.255.0\n", "", ":1: non-contiguous netmask: 10.0.0.0/255.0.255.0"},
      {"10.0.0.1\n10.0.0.0/0.255.255.255\n", "",
       ":2: non-contiguous netmask: 10.0.0.0/0.255.255.255"},
      {"10.0.0.0/255.0.0\n", "", ":1: invalid prefix length: 10.0.0.0/255.0.0"},
      {"10.0.0.0/255.000.0.0\n", "", ":1: invalid prefix length: 10.0.0.0/255.000.0.0"},
      {"2001:db8::/255.255.0.0\n", "", ":1: invalid prefix length: 2001:db8::/255.255.0.0"},
      // Labels: a tab after the item, then any text.
      {"10.0.0.0/8\tAMAZON\n", "10.0.0.0/8\n", ""},
      {"10.0.0.0/8\tus-east-1/a b\n", "10.0.0.0/8\n", ""},
      {"10.0.0.0 - 10.0.0.255\tlabel\n", "10.0.0.0/24\n", ""},
      {"2001:db8::/32\tv6 label \t\n", "2001:db8::/32\n", ""},
      {"10.0.0.0/255.0.0.0\tnetmask and label\n", "10.0.0.0/8\n", ""},
      {"10.0.0.0/8\t" + std::string(255, 'y') + "\n", "10.0.0.0/8\n", ""},
      {"10.0.0.0/8\tlabel # comment\n", "10.0.0.0/8\n", ""},
      // A range written with tabs has no label; a blank tail is no label.
      {"10.0.0.1\t-\t10.0.0.2\n", "10.0.0.1/32\n10.0.0.2/32\n", ""},
      {"10.0.0.1\t\n", "10.0.0.1/32\n", ""},
      {"10.0.0.1\n10.0.0.0/8\t" + long_label + "\n", "",
       ":2: label longer than 255 bytes: 10.0.0.0/8\\x09" + std::string(69, 'x') + "..."},
      // Without a tab, trailing text is an error as before.
      {"10.0.0.0/8 AMAZON\n", "", ":1: invalid prefix length: 10.0.0.0/8 AMAZON"},
      {"10.0.0.1 AMAZON\n", "", ":1: not an address, prefix or range: 10.0.0.1 AMAZON"},
      {"foo\tlabel\n", "", ":1: not an address, prefix or range: foo\\x09label"},
  };
  // An empty message means success with the expected output. Otherwise the error must name the
  // file's path, followed by the line number and the message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string f = file("list", c.lines);
    const Outcome got = invoke({"merge", f});
    EXPECT_EQ(got, c.message.empty() ? ok(c.out) : named_error(f + c.message));
  }
}

// The same forms in every mode that reads list files.
TEST_F(ListForms, EveryListModeReadsThem) {
  // An IPv4 item written with a netmask and labelled A, and an IPv4-mapped /120 labelled B. Only
  // --unmap lets the second one match IPv4 addresses.
  const std::string list = file("list", "10.0.0.0/255.255.255.0\tA\n::ffff:10.0.1.0/120\tB\n");
  // The third address lies in neither item, so no mode below ever matches it.
  const std::string log = file("log", "x 10.0.0.7\ny 10.0.1.9\nz 10.0.2.1\n");
  EXPECT_EQ(invoke({"grep", "--in", list, log}), ok("x 10.0.0.7\n"));
  EXPECT_EQ(invoke({"grep", "--unmap", "--in", list, log}), ok("x 10.0.0.7\ny 10.0.1.9\n"));
  EXPECT_EQ(invoke({"grep", "--which", "--unmap", "--in", list, log}),
            ok("10.0.0.7\t10.0.0.0/24\tA\n10.0.1.9\t10.0.1.0/24\tB\n"));
  EXPECT_EQ(invoke({"--json", "grep", "--in", list, log}),
            ok("{\"file\":\"" + log +
               "\",\"line\":1,\"text\":\"x 10.0.0.7\",\"matches\":[{\"address\":\"10.0.0.7\","
               "\"item\":\"10.0.0.0/24\",\"label\":\"A\"}]}\n"));
  EXPECT_EQ(invoke({"split", "inet", "10.0.0.0/22", "/24", "--except", list}),
            ok("10.0.1.0/24\n10.0.2.0/24\n10.0.3.0/24\n"));
  EXPECT_EQ(invoke({"split", "inet", "10.0.0.0/22", "/24", "--unmap", "--except", list}),
            ok("10.0.2.0/24\n10.0.3.0/24\n"));
  // Unmapped, the two adjacent /24s join into one /23. Without --unmap they are in different
  // families and stay apart.
  EXPECT_EQ(invoke({"merge", "--unmap", list}), ok("10.0.0.0/23\n"));
  EXPECT_EQ(invoke({"merge", list}), ok("10.0.0.0/24\n::ffff:10.0.1.0/120\n"));
  const std::string bad = file("bad", "10.0.0.0/8\n10.0.0.0/255.0.0.255\n");
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"merge", bad},
           {"grep", "--in", bad, log},
           {"grep", "--which", "--in", bad, log},
           {"split", "inet", "10.0.0.0/8", "/9", "--except", bad},
       }) {
    SCOPED_TRACE(words[0]);
    const Outcome got = invoke(words);
    EXPECT_EQ(got.err, "maskery: " + bad + ":2: non-contiguous netmask: 10.0.0.0/255.0.0.255\n");
    EXPECT_EQ(got.out, "");
  }
  // A word of the command line is an item, never a label.
  EXPECT_EQ(invoke({"grep", "10.0.0.0/255.0.0.0", log}),
            ok("x 10.0.0.7\ny 10.0.1.9\nz 10.0.2.1\n"));
  // A tab inside a command-line word is not a label separator, so the item is rejected and the
  // exit status is 2.
  EXPECT_EQ(invoke({"contains", "10.0.0.0/8\tA", "10.0.0.1"}).status, 2);
}

// grep --which names each item's label; a list read in halves on the two threads keeps
// every item's label, and each distinct text is kept once.
TEST_F(ListForms, LabelsFollowTheirItemsAndAreKeptOnce) {
  // A fixed seed, so that every run builds the same list and log.
  std::mt19937_64 rng(37);
  const std::vector<std::string> names = {"AMAZON", "CLOUDFRONT", "S3", "EC2", "ROUTE53"};
  std::string list, log, want;
  // Indexed by i, which is bits 8 to 23 of the item's network address.
  std::vector<std::string> label_of(1u << 16);
  for (std::uint32_t i = 0; i < (1u << 16); ++i) {
    const std::uint32_t net = 0x0a000000 | i << 8;
    // Runs of one label, as published lists have them, and items without.
    const std::string label = (i / 7) % 6 == 5 ? "" : names[(i / 7) % 6];
    label_of[i] = label;
    list += v4(net) + "/24" + (label.empty() ? "" : "\t" + label) + "\n";
  }
  // 500 lookups, each at a random host of the /24 belonging to a random item i.
  for (int k = 0; k < 500; ++k) {
    const std::uint32_t i = rng() & 0xffff;
    const std::uint32_t a = 0x0a000000 | i << 8 | static_cast<std::uint32_t>(rng() & 0xff);
    log += "from " + v4(a) + "\n";
    // This mirrors the --which line: an unlabelled item gets no trailing tab.
    want += v4(a) + "\t" + v4(0x0a000000 | i << 8) + "/24" +
            (label_of[i].empty() ? "" : "\t" + label_of[i]) + "\n";
  }
  const std::string path = file("labelled", list);
  // The guard makes sure the file really is big enough to be read in halves, so that label
  // numbering across the halves is exercised.
  ASSERT_GT(list.size(), std::size_t{256} << 10);  // read in halves
  EXPECT_EQ(invoke({"grep", "--which", "--in", path, file("log", log)}), ok(want));
  // The list is read directly, to check how labels are stored rather than how they are printed.
  ItemList items;
  read_items(path, items);
  ASSERT_EQ(items.v4.size(), std::size_t{1} << 16);
  // There are five stored texts for 65536 items: each distinct label is kept once, and an empty
  // label is not stored as a text.
  EXPECT_EQ(items.labels.size(), names.size());
  // label4(i) must give back item i's own label, or an empty string, whichever half of the file it
  // came from.
  for (std::uint32_t i = 0; i < (1u << 16); ++i) ASSERT_EQ(items.label4(i), label_of[i]) << i;
  // Without labels, no label numbers are kept.
  ItemList plain;
  read_items(file("plain", "10.0.0.0/8\n::/0\n"), plain);
  // A list with no labels stores no label numbers for either family.
  EXPECT_TRUE(plain.v4_label.empty());
  EXPECT_TRUE(plain.v6_label.empty());
  // Even so, asking for a label still answers with an empty string.
  EXPECT_EQ(plain.label6(0), "");
}

// A small fixture of both formats: the plain one, and the extended one with its eighth field.
const char* const kPlain =
    "2|ripencc|20240101|9|19830705|20240101|+0100\n"
    "# a comment\n"
    "ripencc|*|ipv4|*|5|summary\n"
    "ripencc|*|ipv6|*|3|summary\n"
    "ripencc|*|asn|*|1|summary\n"
    "ripencc|CH|ipv4|91.216.83.0|768|20100614|allocated\n"
    "ripencc|CH|ipv4|193.5.0.0|256|19930901|assigned\n"
    "ripencc|DE|ipv4|192.0.2.0|100|20000101|allocated\n"
    "ripencc|ch|ipv6|2001:620::|29|19990101|allocated\n"
    "ripencc|DE|ipv6|2001:db8::|32|20000101|assigned\n"
    "ripencc|CH|asn|559|1|19930901|allocated\n"
    "\n";
// CRLF line ends, an eighth field, one row with a ninth field, and rows with an empty country or
// date. Like the plain fixture, it has a header, a summary and asn rows, none of which appear in
// any output.
const char* const kExtended =
    "2.3|arin|1700000000000|6|19700101|20240101|-0500\r\n"
    "arin|*|ipv4|*|4|summary\r\n"
    "arin|US|ipv4|198.51.100.0|3|20010101|allocated|abc-123\r\n"
    "arin|CH|ipv4|203.0.113.0|64|20010101|assigned|def-456|extra\r\n"
    "arin||ipv4|198.18.0.0|131072||available|\r\n"
    "arin|ZZ|ipv6|2001:db8:8000::|33||reserved|\r\n"
    "arin|US|asn|64496|16|20010101|allocated|abc-123\r\n";

TEST_F(ListForms, DelegatedStatistics) {
  const std::string plain = file("delegated-ripencc", kPlain);
  const std::string extended = file("delegated-arin-extended", kExtended);
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--country", "CH"},
       "91.216.83.0/24\n91.216.84.0/23\n193.5.0.0/24\n203.0.113.0/26\n2001:620::/29\n"},
      {{"--country", "ch", "--status", "allocated"},
       "91.216.83.0/24\n91.216.84.0/23\n2001:620::/29\n"},
      {{"--country", "DE,US"},
       "192.0.2.0/26\n192.0.2.64/27\n192.0.2.96/30\n198.51.100.0/31\n198.51.100.2/32\n"
       "2001:db8::/32\n"},
      {{"--country", "DE", "--country", "US", "--status", "assigned"}, "2001:db8::/32\n"},
      {{"--status", "available,reserved"}, "198.18.0.0/15\n2001:db8:8000::/33\n"},
      {{"--country", "FR"}, ""},
      {{},
       "91.216.83.0/24\n91.216.84.0/23\n192.0.2.0/26\n192.0.2.64/27\n192.0.2.96/30\n"
       "193.5.0.0/24\n198.18.0.0/15\n198.51.100.0/31\n198.51.100.2/32\n203.0.113.0/26\n"
       "2001:620::/29\n2001:db8::/32\n"},
  };
  for (const auto& c : cases) {
    // The mode, then --delegated, then the filters, then both fixture files, so each case reads
    // the two formats together.
    std::vector<std::string> words = {"merge", "--delegated"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.push_back(plain);
    words.push_back(extended);
    SCOPED_TRACE(::testing::PrintToString(words));
    EXPECT_EQ(invoke(words), ok(c.out));
  }
  // The example of a count that is no power of two, on its own.
  EXPECT_EQ(invoke({"merge", "--delegated",
                    file("one", "ripencc|CH|ipv4|91.216.83.0|768|20100614|allocated\n")}),
            ok("91.216.83.0/24\n91.216.84.0/23\n"));
  // grep --which names the prefixes of a row; split --except takes the rows out.
  EXPECT_EQ(invoke({"grep", "--which", "--delegated", "--country", "CH", "--in", plain,
                    file("log", "91.216.85.1 91.216.83.9\n")}),
            ok("91.216.85.1\t91.216.84.0/23\n91.216.83.9\t91.216.83.0/24\n"));
  EXPECT_EQ(invoke({"split", "inet", "91.216.80.0/21", "/23", "--delegated", "--except", plain}),
            ok("91.216.80.0/23\n91.216.86.0/23\n"));
  // A named set stays itself.
  EXPECT_EQ(invoke({"merge", "--delegated", "--except", "@documentation", plain}).out,
            "91.216.83.0/24\n91.216.84.0/23\n193.5.0.0/24\n2001:620::/29\n");
}

TEST_F(ListForms, DelegatedRowsThatAreWrong) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"ripencc|CH|ipv4|91.216.83.0|768|20100614\n",
       ":1: not a row of delegated statistics: ripencc|CH|ipv4|91.216.83.0|768|20100614"},
      {"10.0.0.0/8\n", ":1: not a row of delegated statistics: 10.0.0.0/8"},
      {"x|CH|ipv5|1.2.3.0|256|0|allocated\n",
       ":1: not a row of delegated statistics: x|CH|ipv5|1.2.3.0|256|0|allocated"},
      {"x|CH|ipv4|1.2.3|256|0|allocated\n",
       ":1: invalid start address: x|CH|ipv4|1.2.3|256|0|allocated"},
      {"x|CH|ipv4|01.2.3.0|256|0|allocated\n",
       ":1: invalid start address: x|CH|ipv4|01.2.3.0|256|0|allocated"},
      {"x|CH|ipv4|1.2.3.0|0|0|allocated\n",
       ":1: invalid count of addresses: x|CH|ipv4|1.2.3.0|0|0|allocated"},
      {"x|CH|ipv4|1.2.3.0|x|0|allocated\n",
       ":1: invalid count of addresses: x|CH|ipv4|1.2.3.0|x|0|allocated"},
      {"x|CH|ipv4|255.255.255.0|257|0|allocated\n",
       ":1: invalid count of addresses: x|CH|ipv4|255.255.255.0|257|0|allocated"},
      {"x|CH|ipv4|0.0.0.0|4294967297|0|allocated\n",
       ":1: invalid count of addresses: x|CH|ipv4|0.0.0.0|4294967297|0|allocated"},
      {"x|CH|ipv6|2001:db8::|129|0|allocated\n",
       ":1: invalid prefix length: x|CH|ipv6|2001:db8::|129|0|allocated"},
      {"x|CH|ipv6|2001:db8:|32|0|allocated\n",
       ":1: invalid start address: x|CH|ipv6|2001:db8:|32|0|allocated"},
      {"x|CH|ipv4|1.2.3.0|256|0|allocated\nx|CH|ipv4|1.2.3.0|-1|0|allocated\n",
       ":2: invalid count of addresses: x|CH|ipv4|1.2.3.0|-1|0|allocated"},
  };
  for (const auto& [text, message] : rows) {
    SCOPED_TRACE(text);
    const std::string f = file("bad", text);
    EXPECT_EQ(invoke({"merge", "--delegated", f}), named_error(f + message));
    // The same error occurs under a filter that matches nothing, so rows are checked before they
    // are filtered.
    EXPECT_EQ(invoke({"merge", "--delegated", "--country", "FR", f}), named_error(f + message));
  }
  const std::string f = file("good", "x|CH|ipv4|0.0.0.0|4294967296|0|allocated\n");
  EXPECT_EQ(invoke({"merge", "--delegated", f}), ok("0.0.0.0/0\n"));
  // --skip-bad names the row and goes on.
  const std::string two = file("two", "x|CH|ipv4|1.2.3|256|0|a\nx|CH|ipv4|1.2.3.0|256|0|a\n");
  // With --skip-bad, the bad first row is reported on standard error, the good second row is still
  // merged, and the exit status is 0.
  EXPECT_EQ(
      invoke({"merge", "--skip-bad", "--delegated", two}),
      (Outcome{"1.2.3.0/24\n",
               "maskery: " + two + ":1: invalid start address: x|CH|ipv4|1.2.3|256|0|a\n", 0}));
}

TEST_F(ListForms, ListOptionsThatAreWrong) {
  const std::string f = file("list", "10.0.0.0/8\n");
  // "CH," leaves an empty code after the comma, so the message ends with nothing after "invalid
  // country code: ".
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"merge", "--country", "CH", f}, "--country and --status need --delegated"},
      {{"grep", "--status", "allocated", "--in", f, f}, "--country and --status need --delegated"},
      {{"merge", "--delegated", "--country", "C", f}, "invalid country code: C"},
      {{"merge", "--delegated", "--country", "CH,", f}, "invalid country code: "},
      {{"merge", "--delegated", "--country", "C1", f}, "invalid country code: C1"},
      {{"split", "inet", "10.0.0.0/8", "/9", "--delegated", "--status", "allocated,used"},
       "invalid status: used; known statuses: allocated, assigned, available, reserved"},
      {{"merge", "--delegated", "--country"}, "option --country needs a country code"},
      {{"merge", "--delegated", "--status"}, "option --status needs a status"},
  };
  for (const auto& [words, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const Outcome got = invoke(words);
    EXPECT_EQ(got.err, "maskery: " + message + "\n");
    EXPECT_EQ(got.out, "");
    // Option errors give status 2 for grep and 1 for the other modes.
    EXPECT_EQ(got.status, words[0] == "grep" ? 2 : 1);
  }
}

// The fewest aligned blocks of [start, start + count), by the plain rule.
std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks(std::uint64_t start,
                                                            std::uint64_t count) {
  // Since start + count is at most 2^32 and the values are 64-bit, end does not wrap.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  const std::uint64_t end = start + count;
  while (start < end) {
    std::uint64_t size = std::uint64_t{1} << 32;
    while (start % size != 0 || start + size > end) size /= 2;
    out.emplace_back(start, size);
    start += size;
  }
  return out;
}

// Parses a dotted quad into a host-order value. A parse failure is recorded but does not stop the
// test.
std::uint32_t pton4(const std::string& text) {
  in_addr a{};
  EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &a), 1) << text;
  return ntohl(a.s_addr);
}

// Rows of random starts and counts, powers of two or not: merge writes prefixes whose union
// is exactly [start, start + count), and grep's items are the same prefixes.
TEST_F(ListForms, DelegatedCountsAgainstExactArithmetic) {
  std::mt19937_64 rng(2010);
  for (int round = 0; round < 300; ++round) {
    // bits is the bit length of count - 1, from 0 to 32, so small and huge counts are equally
    // common.
    const unsigned bits = static_cast<unsigned>(rng() % 33);
    // From 1 to 2^32, of every bit length alike.
    std::uint64_t count =
        bits == 0 ? 1 : std::min<std::uint64_t>((rng() >> (64 - bits)) + 1, std::uint64_t{1} << 32);
    // The free room below 2^32, so that start + count never passes the end of the IPv4 space.
    const std::uint64_t room = (std::uint64_t{1} << 32) - count;
    std::uint64_t start = room == 0 ? 0 : rng() % (room + 1);
    // Clearing the low byte only lowers start, so the range still fits.
    if (rng() % 2 == 0) start &= ~std::uint64_t{0xff};  // the registries' usual alignment
    if (start + count > (std::uint64_t{1} << 32)) start = (std::uint64_t{1} << 32) - count;
    // One row for merge, written with the start as a dotted quad and the count as a decimal
    // number.
    const std::string row = "afrinic|ZA|ipv4|" + v4(static_cast<std::uint32_t>(start)) + "|" +
                            std::to_string(count) + "|20200101|allocated\n";
    SCOPED_TRACE(row);
    const auto want = blocks(start, count);
    const std::string f = file("row", row);
    std::string want_text;
    for (const auto& [first, size] : want) {
      // size is a power of two, so its trailing zeros give the host bits. A size of 512 has 9
      // trailing zeros and gives /23.
      want_text += v4(static_cast<std::uint32_t>(first)) + "/" +
                   std::to_string(32 - std::countr_zero(size)) + "\n";
    }
    const Outcome got = invoke({"merge", "--delegated", f});
    ASSERT_EQ(got, ok(want_text));
    // The output read back: aligned blocks, in order, end to end, from start to the end.
    std::istringstream lines(got.out);
    std::uint64_t at = start;
    for (std::string line; std::getline(lines, line);) {
      const auto slash = line.find('/');
      const std::uint64_t first = pton4(line.substr(0, slash));
      // /0 gives 1 << 32, which still fits the 64-bit size.
      const std::uint64_t size = std::uint64_t{1} << (32 - std::stoi(line.substr(slash + 1)));
      ASSERT_EQ(first, at);
      ASSERT_EQ(first % size, 0u);
      at += size;
    }
    // The blocks joined end to end must end exactly at start + count, with no gap and no overlap.
    ASSERT_EQ(at, start + count);
    ItemList items;
    // The delegated form has to be requested explicitly here, just as --delegated requests it on
    // the command line.
    ListForm form;
    form.delegated = true;
    read_items(f, items, form);
    ASSERT_EQ(items.v4.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(items.v4[i].first, want[i].first);
      ASSERT_EQ(std::uint64_t{items.v4[i].last} + 1, want[i].first + want[i].second);
    }
  }
}

// --unmap: a mapped item becomes IPv4, one that holds part of the block is split.
TEST_F(ListForms, Unmap) {
  const std::vector<LineCase> cases = {
      {"::ffff:1.2.3.4\n", "1.2.3.4/32\n", ""},
      {"::ffff:10.0.0.0/104\n", "10.0.0.0/8\n", ""},
      {"::ffff:0:0/96\n", "0.0.0.0/0\n", ""},
      {"::ffff:10.0.0.1 - ::ffff:10.0.0.2\n", "10.0.0.1/32\n10.0.0.2/32\n", ""},
      {"::fffe:ffff:ffff-::ffff:0:1\n", "0.0.0.0/31\n::fffe:ffff:ffff/128\n", ""},
      {"::ffff:255.255.255.255-::1:0:0:1\n", "255.255.255.255/32\n::1:0:0:0/127\n", ""},
      {"::/0\n",
       "0.0.0.0/0\n::/81\n::8000:0:0/82\n::c000:0:0/83\n::e000:0:0/84\n::f000:0:0/85\n"
       "::f800:0:0/86\n::fc00:0:0/87\n::fe00:0:0/88\n::ff00:0:0/89\n::ff80:0:0/90\n"
       "::ffc0:0:0/91\n::ffe0:0:0/92\n::fff0:0:0/93\n::fff8:0:0/94\n::fffc:0:0/95\n"
       "::fffe:0:0/96\n::1:0:0:0/80\n::2:0:0:0/79\n::4:0:0:0/78\n::8:0:0:0/77\n"
       "::10:0:0:0/76\n::20:0:0:0/75\n::40:0:0:0/74\n::80:0:0:0/73\n::100:0:0:0/72\n"
       "::200:0:0:0/71\n::400:0:0:0/70\n::800:0:0:0/69\n::1000:0:0:0/68\n::2000:0:0:0/67\n"
       "::4000:0:0:0/66\n::8000:0:0:0/65\n0:0:0:1::/64\n0:0:0:2::/63\n0:0:0:4::/62\n"
       "0:0:0:8::/61\n0:0:0:10::/60\n0:0:0:20::/59\n0:0:0:40::/58\n0:0:0:80::/57\n"
       "0:0:0:100::/56\n0:0:0:200::/55\n0:0:0:400::/54\n0:0:0:800::/53\n0:0:0:1000::/52\n"
       "0:0:0:2000::/51\n0:0:0:4000::/50\n0:0:0:8000::/49\n0:0:1::/48\n0:0:2::/47\n"
       "0:0:4::/46\n0:0:8::/45\n0:0:10::/44\n0:0:20::/43\n0:0:40::/42\n0:0:80::/41\n"
       "0:0:100::/40\n0:0:200::/39\n0:0:400::/38\n0:0:800::/37\n0:0:1000::/36\n"
       "0:0:2000::/35\n0:0:4000::/34\n0:0:8000::/33\n0:1::/32\n0:2::/31\n0:4::/30\n"
       "0:8::/29\n0:10::/28\n0:20::/27\n0:40::/26\n0:80::/25\n0:100::/24\n0:200::/23\n"
       "0:400::/22\n0:800::/21\n0:1000::/20\n0:2000::/19\n0:4000::/18\n0:8000::/17\n"
       "1::/16\n2::/15\n4::/14\n8::/13\n10::/12\n20::/11\n40::/10\n80::/9\n100::/8\n"
       "200::/7\n400::/6\n800::/5\n1000::/4\n2000::/3\n4000::/2\n8000::/1\n",
       ""},
      {"2001:db8::/32\n", "2001:db8::/32\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(invoke({"merge", "--unmap", file("list", c.lines)}), ok(c.out));
  }
  // Without --unmap they stay IPv6.
  EXPECT_EQ(invoke({"merge", file("list", "::ffff:10.0.0.0/104\n")}), ok("::ffff:10.0.0.0/104\n"));
}

// Random IPv6 ranges about the mapped block: merge --unmap --ranges writes the part inside
// as IPv4 and the rest as IPv6, by plain arithmetic.
TEST_F(ListForms, UnmapAgainstArithmetic) {
  std::mt19937_64 rng(96);
  const u128 lo = u128{0xffff} << 32, hi = lo | 0xffffffff;
  for (int round = 0; round < 200; ++round) {
    // Picks a point within 2^33 of either edge of the block. That span is wider than the block
    // itself, so the ends of a range fall inside it, below it or above it in every combination.
    const auto near = [&]() -> u128 {
      const u128 base = rng() % 2 == 0 ? lo : hi;
      const auto off =
          static_cast<std::int64_t>(rng() % (std::uint64_t{1} << 34)) - (std::int64_t{1} << 33);
      // The offset is applied with unsigned arithmetic. lo is far above 2^33, so subtracting from
      // it cannot wrap.
      return off < 0 ? base - static_cast<u128>(-off) : base + static_cast<u128>(off);
    };
    u128 a = near(), b = near();
    if (a > b) std::swap(a, b);
    const std::string line = ntop(from_u128(a)) + "-" + ntop(from_u128(b)) + "\n";
    SCOPED_TRACE(line);
    std::string want;
    if (a <= hi && b >= lo) {
      want += v4(static_cast<std::uint32_t>(std::max(a, lo))) + "-" +
              v4(static_cast<std::uint32_t>(std::min(b, hi))) + "\n";
    }
    // The part below the block, which ends at lo - 1.
    if (a < lo) want += ntop(from_u128(a)) + "-" + ntop(from_u128(std::min(b, lo - 1))) + "\n";
    // The part above the block, which starts at hi + 1. The expected order is IPv4 first, then the
    // lower and upper IPv6 parts.
    if (b > hi) want += ntop(from_u128(std::max(a, hi + 1))) + "-" + ntop(from_u128(b)) + "\n";
    // --ranges writes each piece as start-end, so no prefix splitting gets in the way of the
    // comparison.
    ASSERT_EQ(invoke({"merge", "--unmap", "--ranges", file("list", line)}), ok(want));
  }
}

}  // namespace
}  // namespace maskery::testing
