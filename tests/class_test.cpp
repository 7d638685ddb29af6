// maskery class and the named sets (@NAME) on the command line: words in, exact standard
// output, standard error and status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace maskery::testing {
namespace {

using Words = std::vector<std::string>;

// One case of a table: the words given to invoke and the whole Outcome expected back, so standard
// output, standard error and status are checked together by a single EXPECT_EQ.
struct Row {
  Words words;
  Outcome expected;
};

std::string join(const Words& w) {
  std::string s;
  for (const auto& x : w) s += "[" + x + "]";
  return s;
}

// Runs every row through invoke; SCOPED_TRACE names the row in any mismatch, and because EXPECT_EQ
// does not stop the test, one wrong row still lets the later rows run.
void check_rows(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(join(row.words));
    EXPECT_EQ(invoke(row.words), row.expected);
  }
}

// Standard input read from a file for as long as it lives.
class StdinFrom {
 public:
  // A duplicate of descriptor 0 is taken before anything replaces it, so the destructor can put
  // the real standard input back. The file is then opened read-only and dup2 makes descriptor 0
  // refer to it; the extra descriptor is closed because descriptor 0 now holds the file open on
  // its own.
  explicit StdinFrom(const std::string& path) : saved_(::dup(STDIN_FILENO)) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }
  // dup2 must come before close: it points descriptor 0 back at the saved input, and only then is
  // the saved copy released.
  ~StdinFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  // Copying is refused because two copies would each restore and close the same saved descriptor.
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  // The duplicate of the standard input that was in place before construction, owned by this
  // object until the destructor closes it.
  int saved_;
};

// The tail that the unknown-set and missing-set-name messages carry, naming the sets in a fixed
// order. Tests compare it byte for byte, so adding, removing or reordering a named set means
// changing this string too.
const std::string kKnown =
    "; known sets: @this-network, @private-use, @shared, @loopback, @link-local, "
    "@documentation, @benchmarking, @multicast, @reserved, @mapped, @nat64, @6to4, @teredo, "
    "@special, @global, @non-global";

TEST(ClassMode, TextLines) {
  check_rows({
      {{"class", "10.0.0.1"}, ok("10.0.0.1\tprivate-use\t10.0.0.0/8\tPrivate-Use\tnot-global\n")},
      {{"class", "8.8.8.8", "0.0.0.1"},
       ok("8.8.8.8\tglobal\t-\t-\tglobal\n"
          "0.0.0.1\tthis-network\t0.0.0.0/8\t\"This network\"\tnot-global\n")},
      {{"class", "192.0.0.9"},
       ok("192.0.0.9\tspecial\t192.0.0.9/32\tPort Control Protocol Anycast\tglobal\n")},
      {{"class", "255.255.255.255"},
       ok("255.255.255.255\treserved\t255.255.255.255/32\tLimited Broadcast\tnot-global\n")},
      {{"class", "224.0.0.251"}, ok("224.0.0.251\tmulticast\t-\t-\tnot-global\n")},
      {{"class", "4000::1"}, ok("4000::1\tunallocated\t-\t-\tnot-global\n")},
      {{"class", "5f00::/16"},
       ok("5f00::/16\tspecial\t5f00::/16\tSegment Routing (SRv6) SIDs\tnot-global\n")},
      {{"class", "2001:1::3"},
       ok("2001:1::3\tspecial\t2001:1::3/128\tDNS-SD Service Registration Protocol Anycast\t"
          "global\n")},
      {{"class", "64:ff9b::a00:1"},
       ok("64:ff9b::a00:1\tnat64\t64:ff9b::/96\tIPv4-IPv6 Translat.\tnot-global\t10.0.0.1\t"
          "private-use\tnot-global\n")},
      {{"class", "::ffff:169.254.169.254"},
       ok("::ffff:169.254.169.254\tmapped\t::ffff:0:0/96\tIPv4-mapped Address\tnot-global\t"
          "169.254.169.254\tlink-local\tnot-global\n")},
      {{"class", "2001:0:4136:e378:8000:63bf:3fff:fdd2"},
       ok("2001:0:4136:e378:8000:63bf:3fff:fdd2\tteredo\t2001::/32\tTEREDO\tnot-global\t"
          "192.0.2.45\tdocumentation\tnot-global\n")},
      {{"class", "2002:808:808::/48"},
       ok("2002:808:808::/48\t6to4\t2002::/16\t6to4\tnot-global\t8.8.8.8\tglobal\tglobal\n")},
      {{"class", "10.0.0.0/7"}, ok("10.0.0.0/7\tmixed\t-\t-\tnot-global\t10.0.0.0/8\n")},
      {{"class", "8.0.0.0/7"}, ok("8.0.0.0/7\tglobal\t-\t-\tglobal\n")},
      {{"class", "223.255.255.255-224.0.0.0"},
       ok("223.255.255.255-224.0.0.0\tmixed\t-\t-\tnot-global\t-\n")},
      {{"class", "192.0.0.8-192.0.0.10"},
       ok("192.0.0.8-192.0.0.10\tmixed\t-\t-\tnot-global\t192.0.0.8/32,192.0.0.9/32,"
          "192.0.0.10/32\n")},
      {{"class", "192.0.0.9-192.0.0.10"},
       ok("192.0.0.9-192.0.0.10\tmixed\t-\t-\tglobal\t192.0.0.9/32,192.0.0.10/32\n")},
      {{"class", "::ffff:8.8.8.0/120"},
       ok("::ffff:8.8.8.0/120\tmapped\t::ffff:0:0/96\tIPv4-mapped Address\tglobal\t8.8.8.0/24\t"
          "global\tglobal\n")},
      {{"class", "::ffff:10.0.0.0-::ffff:11.0.0.2"},
       ok("::ffff:10.0.0.0-::ffff:11.0.0.2\tmapped\t::ffff:0:0/96\tIPv4-mapped Address\t"
          "not-global\t10.0.0.0-11.0.0.2\tmixed\tnot-global\n")},
  });
}

// The JSON form keeps the same facts as the text form: block, name and flags are null when no
// registry row decides; a flag can itself be null (globally_reachable of 6to4); "embedded" appears
// only for an item that carries an IPv4 address; and "rows" lists a mixed prefix's blocks. Quotes
// inside a name come out escaped.
TEST(ClassMode, Json) {
  check_rows({
      {{"--json", "class", "10.0.0.1"},
       ok("{\"item\":\"10.0.0.1\",\"class\":\"private-use\",\"block\":\"10.0.0.0/8\","
          "\"name\":\"Private-Use\",\"global\":false,\"flags\":{\"source\":true,"
          "\"destination\":true,\"forwardable\":true,\"globally_reachable\":false,"
          "\"reserved_by_protocol\":false}}\n")},
      {{"--json", "class", "8.8.8.8"},
       ok("{\"item\":\"8.8.8.8\",\"class\":\"global\",\"block\":null,\"name\":null,"
          "\"global\":true,\"flags\":null}\n")},
      {{"--json", "class", "0.0.0.0"},
       ok("{\"item\":\"0.0.0.0\",\"class\":\"this-network\",\"block\":\"0.0.0.0/32\","
          "\"name\":\"\\\"This host on this network\\\"\",\"global\":false,\"flags\":{"
          "\"source\":true,\"destination\":false,\"forwardable\":false,"
          "\"globally_reachable\":false,\"reserved_by_protocol\":true}}\n")},
      {{"--json", "class", "2002::1"},
       ok("{\"item\":\"2002::1\",\"class\":\"6to4\",\"block\":\"2002::/16\",\"name\":\"6to4\","
          "\"global\":false,\"flags\":{\"source\":true,\"destination\":true,"
          "\"forwardable\":true,\"globally_reachable\":null,\"reserved_by_protocol\":false},"
          "\"embedded\":{\"address\":\"0.0.0.0\",\"class\":\"this-network\","
          "\"global\":false}}\n")},
      {{"--json", "class", "100.0.0.0/8"},
       ok("{\"item\":\"100.0.0.0/8\",\"class\":\"mixed\",\"block\":null,\"name\":null,"
          "\"global\":false,\"flags\":null,\"rows\":[{\"block\":\"100.64.0.0/10\","
          "\"name\":\"Shared Address Space\"}]}\n")},
  });
}

// Every item is checked, and the first bad one fails the run. A leading zero is refused here as
// ambiguous, even though the inet report reads 010 as octal. A named set is no item for class, and
// --json anywhere but first is refused.
TEST(ClassMode, Errors) {
  check_rows({
      {{"class", "10.0.0.1", "foo"}, named_error("not an address, prefix or range: foo")},
      {{"class", "010.0.0.1"}, named_error("ambiguous IPv4 address (leading zero): 010.0.0.1")},
      {{"class", "10.0.0.1", "--json"}, named_error("--json must be the first word")},
      {{"class", "@private-use"}, named_error("not an address, prefix or range: @private-use")},
  });
}

// With no items, class reads standard input one item per line. Text after # or ; is dropped, blank
// lines are skipped, the surrounding blanks and a trailing CR are removed, and the rest is
// classed.
TEST(ClassMode, StandardInput) {
  TempDir dir("class_stdin");
  {
    // Each StdinFrom sits in its own braces, so standard input is restored before the next case
    // replaces it.
    StdinFrom in(dir.file("in", "10.0.0.1\n# a comment\n\n  ::1  ; loopback\r\n2001:db8::/32\n"));
    EXPECT_EQ(invoke({"class"}),
              ok("10.0.0.1\tprivate-use\t10.0.0.0/8\tPrivate-Use\tnot-global\n"
                 "::1\tloopback\t::1/128\tLoopback Address\tnot-global\n"
                 "2001:db8::/32\tdocumentation\t2001:db8::/32\tDocumentation\tnot-global\n"));
  }
  {
    // A bad line is named as "-" (standard input) with its line number, here 2; the lines after it
    // are still classed, and the status becomes 1.
    StdinFrom in(dir.file("bad", "10.0.0.1\n10.0.0.256\n8.8.8.8\n"));
    EXPECT_EQ(invoke({"class"}),
              Outcome({"10.0.0.1\tprivate-use\t10.0.0.0/8\tPrivate-Use\tnot-global\n"
                       "8.8.8.8\tglobal\t-\t-\tglobal\n",
                       "maskery: -:2: not an address, prefix or range: 10.0.0.256\n", 1}));
  }
  {
    // A last line with no newline is still read as an item.
    StdinFrom in(dir.file("last", "8.8.8.8"));  // no newline at the end
    EXPECT_EQ(invoke({"class"}), ok("8.8.8.8\tglobal\t-\t-\tglobal\n"));
  }
}

// An @name word stands for the set's prefixes wherever a list file or a networks word is accepted:
// merge inputs, --except, grep's networks and --in, contains and split's --except. An unknown or
// empty name gets the listing of known sets, with status 2 for grep and contains and the
// named_error status elsewhere.
TEST(NamedSetWords, EveryModeThatReadsAList) {
  TempDir dir("named_sets");
  // Holds both families, so --except and --common are seen to work on IPv4 and IPv6 together.
  const std::string feed = dir.file("feed", "10.1.0.0/16\n8.8.8.0/24\n192.0.2.7\n2001:db8::1\n");
  // Each line is a tag and then an address; "e none" holds no address, so no grep here prints it.
  const std::string log =
      dir.file("log", "a 10.0.0.1\nb 8.8.8.8\nc ::ffff:10.1.1.1\nd 2001:4860::1\ne none\n");
  // A file whose name begins with @ is reached through a path word that only ends in @x, so it is
  // opened as a file rather than read as a set name.
  const std::string at = dir.file("@x", "192.0.2.0/24\n");
  const std::string unknown = "unknown set: @nope" + kKnown;
  check_rows({
      {{"merge", "@documentation"},
       ok("192.0.2.0/24\n198.51.100.0/24\n203.0.113.0/24\n2001:db8::/32\n3fff::/20\n")},
      {{"merge", "@private-use", "@shared"},
       ok("10.0.0.0/8\n100.64.0.0/10\n172.16.0.0/12\n192.168.0.0/16\nfc00::/7\n")},
      {{"merge", "--ranges", "@mapped", "@nat64"},
       ok("::ffff:0.0.0.0-::ffff:255.255.255.255\n64:ff9b::-64:ff9b::ffff:ffff\n"
          "64:ff9b:1::-64:ff9b:1:ffff:ffff:ffff:ffff:ffff\n")},
      {{"merge", feed, "--except", "@non-global"}, ok("8.8.8.0/24\n")},
      {{"merge", "--except=@private-use", feed}, ok("8.8.8.0/24\n192.0.2.7/32\n2001:db8::1/128\n")},
      {{"merge", "--common", feed, "@documentation"}, ok("192.0.2.7/32\n2001:db8::1/128\n")},
      {{"merge", "@nope"}, named_error(unknown)},
      {{"merge", "@"}, named_error("missing set name: @" + kKnown)},
      {{"merge", dir.path().string() + "/./@x"}, ok("192.0.2.0/24\n")},
      {{"grep", "--invert", "@non-global", log}, ok("b 8.8.8.8\nd 2001:4860::1\n")},
      {{"grep", "@private-use,@documentation", log}, ok("a 10.0.0.1\nc ::ffff:10.1.1.1\n")},
      {{"grep", "--in", "@loopback", "--in", "@private-use", "--count", log}, ok("2\n")},
      {{"grep", "--which", "--in=@private-use", log},
       ok("10.0.0.1\t10.0.0.0/8\n::ffff:10.1.1.1\t10.0.0.0/8\n")},
      {{"grep", "@nope", log}, {"", "maskery: " + unknown + "\n", 2}},
      {{"grep", "10.0.0.0/8,@", log}, {"", "maskery: missing set name: @" + kKnown + "\n", 2}},
      {{"contains", "@private-use", "10.1.2.3"}, ok("")},
      {{"contains", "@private-use", "10.1.2.3", "8.8.8.8"}, {"", "", 1}},
      {{"contains", "@global", "8.8.8.8", "2001:4860::/32"}, ok("")},
      {{"contains", "@global", "64:ff9b::a00:1"}, {"", "", 1}},
      {{"contains", "@nope", "10.1.2.3"}, {"", "maskery: " + unknown + "\n", 2}},
      {{"split", "inet", "100.0.0.0/8", "/10", "--except", "@shared"},
       ok("100.0.0.0/10\n100.128.0.0/10\n100.192.0.0/10\n")},
      {{"split", "inet", "192.0.0.0/22", "/24", "--except=@documentation", "--except", "@special"},
       ok("192.0.1.0/24\n192.0.3.0/24\n")},
      {{"split", "inet", "10.0.0.0/8", "/9", "--except", "@nope"}, named_error(unknown)},
  });
}

}  // namespace
}  // namespace maskery::testing
