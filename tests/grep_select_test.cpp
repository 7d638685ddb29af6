// grep's selection of the addresses that count (--first, --field N), its line numbers and file
// names, --which with several lists, and the list options it shares with contains (--in,
// --skip-bad): against a plain reference (fields split as awk splits them, the platform's
// inet_pton, the line matcher's first address) on a file, standard input through a pipe, and
// a file large enough to be read in pieces.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lists/text_addresses.hpp"
#include "test_support.hpp"

namespace maskery::testing {
namespace {

// Standard input from a pipe that a thread fills with text, for as long as it lives.
class StdinPipe {
 public:
  // saved_ keeps a duplicate of the current standard input, taken before dup2 puts the pipe's read
  // end on descriptor 0. text_ is declared before writer_, so it already holds the text when the
  // thread starts reading it.
  explicit StdinPipe(std::string text) : saved_(::dup(STDIN_FILENO)), text_(std::move(text)) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    // The writer loops because a write on a pipe may take only part of the text and blocks until
    // the program reads more. Closing the write end afterwards is what gives the reader end of
    // file; a failed or zero write ends the loop early.
    writer_ = std::thread([this, fd = fds[1]] {
      for (std::size_t at = 0; at < text_.size();) {
        const ssize_t n = ::write(fd, text_.data() + at, text_.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  // join waits until the writer has put all the text in, so whatever runs under this object must
  // read standard input to its end, or join waits; only then is descriptor 0 given back its saved
  // original.
  ~StdinPipe() {
    writer_.join();
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  // The writer thread holds this pointer, so the object is neither copied nor assigned.
  StdinPipe(const StdinPipe&) = delete;
  StdinPipe& operator=(const StdinPipe&) = delete;

 private:
  int saved_;
  std::string text_;
  std::thread writer_;
};

// The fields of a line as awk splits them by default: runs of blanks apart, blanks at either
// end ignored.
std::vector<std::string> awk_fields(const std::string& line) {
  // For example, a space, a, a tab, a space, b and a space give the fields a and b; an empty or
  // all-blank line gives none. find_first_of returns npos at the line's end, which min turns into
  // the size.
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return fields;
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
}

// An address as inet_pton reads it: 4 or 16 bytes.
struct Parsed {
  // Set only when the IPv4 parse failed and IPv6 was tried; an IPv4 address fills only the first
  // four bytes.
  bool v6;
  unsigned char bytes[16];
};
std::optional<Parsed> pton(const std::string& text, bool v6_only = false) {
  Parsed p{};
  if (!v6_only && inet_pton(AF_INET, text.c_str(), p.bytes) == 1) return p;
  p.v6 = true;
  if (inet_pton(AF_INET6, text.c_str(), p.bytes) == 1) return p;
  return std::nullopt;
}

// One to five decimal digits with no check of the value: 99999 passes, while 123456 and an empty
// port fail.
bool is_port(const std::string& s) {
  return !s.empty() && s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos;
}

// The address a field is, whole: ADDRESS, IPV4:PORT, [IPV6] or [IPV6]:PORT; and its text.
std::optional<std::pair<Parsed, std::string>> field_address(const std::string& f) {
  // Bracketed: what follows ] must be nothing or a colon and a port, so [2001:db8::5]: and a
  // missing ] both fail, and the inside must be IPv6.
  if (!f.empty() && f[0] == '[') {
    const std::size_t close = f.find(']');
    if (close == std::string::npos) return std::nullopt;
    const std::string rest = f.substr(close + 1);
    if (!rest.empty() && !(rest[0] == ':' && is_port(rest.substr(1)))) return std::nullopt;
    const std::string inner = f.substr(1, close - 1);
    if (auto p = pton(inner, true)) return std::pair{*p, inner};
    return std::nullopt;
  }
  // A field that parses whole comes first, so 2001:db8::5:443 is taken as one IPv6 address, not an
  // address and a port.
  if (auto p = pton(f)) return std::pair{*p, f};
  const std::size_t colon = f.find(':');
  if (colon != std::string::npos && f.find(':', colon + 1) == std::string::npos &&
      is_port(f.substr(colon + 1))) {
    auto p = pton(f.substr(0, colon));
    if (p && !p->v6) return std::pair{*p, f.substr(0, colon)};
  }
  return std::nullopt;
}

// The networks of the comparison, 10.0.0.0/8 and 2001:db8::/32: the item that holds the
// address, or empty. A mapped address is held by the IPv4 item (fewer addresses).
std::string holder(const Parsed& p) {
  // IPv4 is inside only when its first byte is 10.
  if (!p.v6) return p.bytes[0] == 10 ? "10.0.0.0/8" : "";
  static constexpr unsigned char doc[4] = {0x20, 0x01, 0x0d, 0xb8};
  static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(p.bytes, mapped, 12) == 0 && p.bytes[12] == 10) return "10.0.0.0/8";
  // Otherwise the first four bytes alone decide 2001:db8::/32.
  return std::memcmp(p.bytes, doc, 4) == 0 ? "2001:db8::/32" : "";
}
// The same two items holder knows, given to grep on its command line.
const std::string kNetworks = "10.0.0.0/8,2001:db8::/32";

// What counts in a line under a selection: the addresses, each with its text.
using Counted = std::vector<std::pair<Parsed, std::string>>;
Counted counted(const std::string& line, unsigned field) {
  Counted c;
  if (field != 0) {
    const auto fields = awk_fields(line);
    if (field <= fields.size()) {
      if (auto a = field_address(fields[field - 1])) c.push_back(*a);
    }
    return c;
  }
  // --first: the line matcher's first address.
  for_each_address(line.data(), line.data() + line.size(), [&](const TextAddress& a) {
    // Every address the matcher yields must also parse with inet_pton, else the check fails naming
    // its text; returning false keeps only the first.
    const std::string text(a.begin, a.end);
    const auto p = pton(text);
    EXPECT_TRUE(p.has_value()) << text;
    if (p) c.emplace_back(*p, text);
    return false;
  });
  return c;
}

// The fields of the generated lines: addresses alone and in the forms a field may take,
// near misses, and words.
const std::vector<std::string> kParts = {"10.1.2.3",
                                         "192.168.1.9",
                                         "10.1.2.3:443",
                                         "10.1.2.3:123456",
                                         "10.1.2.3:",
                                         "10.1.2.3:x",
                                         "192.0.2.1:80",
                                         "2001:db8::5",
                                         "[2001:db8::5]",
                                         "[2001:db8::5]:443",
                                         "[2001:db8::5]:",
                                         "[2001:db9::5]:8080",
                                         "[10.1.2.3]",
                                         "2001:db9::1",
                                         "::ffff:10.0.0.7",
                                         "[::ffff:10.9.9.9]:53",
                                         "::ffff:192.0.2.1",
                                         "fe80::1%eth0",
                                         "1.2.3.4.5",
                                         "a1.2.3.4",
                                         "10.0.0.256",
                                         "12:34:56",
                                         "\"10.1.2.3\"",
                                         "10.1.2.3,",
                                         "(10.1.2.3)",
                                         "http://10.4.4.4/",
                                         "GET",
                                         "-",
                                         "HTTP/1.1",
                                         "::",
                                         "1:2:3:4:5:6:7:8",
                                         "[2001:db8::5",
                                         "x=10.3.3.3",
                                         "2001:db8::5:443"};

std::string random_line(std::mt19937_64& g) {
  // below(n) draws from 0 to n - 1.
  const auto below = [&g](std::size_t n) { return static_cast<std::size_t>(g() % n); };
  std::string line;
  // A quarter of the lines open with one or two blanks of one kind, so awk's trimming at the start
  // is exercised.
  if (below(4) == 0) line += std::string(1 + below(2), below(2) == 0 ? ' ' : '\t');
  // Zero to six parts, so some lines are empty and none has more than six fields.
  for (std::size_t n = below(7); n > 0; --n) {
    line += kParts[below(kParts.size())];
    // One to three mixed blanks between parts, and after the last part one time in five, which
    // tests trailing blanks.
    if (n > 1 || below(5) == 0) {
      for (std::size_t k = 1 + below(3); k > 0; --k) line += below(3) == 0 ? '\t' : ' ';
    }
  }
  return line;
}

struct Expected {
  std::string out;
  // How many lines are selected, which -c writes in place of out.
  unsigned long selected = 0;
};

// What grep gives for the lines, by the reference: with which, the counted addresses inside
// and their items; numbered, each written line's number first.
Expected expected(const std::vector<std::string>& lines, unsigned field, bool invert, bool which,
                  bool numbered) {
  Expected e;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Counted c = counted(lines[i], field);
    std::vector<std::pair<std::string, std::string>> inside;
    for (const auto& [p, text] : c) {
      // inside pairs each counted address's text with the item holding it; counted addresses in
      // neither item are dropped.
      if (const std::string h = holder(p); !h.empty()) inside.emplace_back(text, h);
    }
    // Plain selection wants an address inside; --invert wants counted addresses but none inside,
    // so a line with nothing counted is selected in neither case.
    if (invert ? c.empty() || !inside.empty() : inside.empty()) continue;
    ++e.selected;
    // Line numbers start at 1 and come before the text, joined by a colon.
    const std::string number = numbered ? std::to_string(i + 1) + ":" : "";
    // --which writes one line per inside address, the address, a tab and the item, instead of the
    // line itself.
    if (which) {
      for (const auto& [text, h] : inside) e.out += number + text + "\t" + h + "\n";
    } else {
      e.out += number + lines[i] + "\n";
    }
  }
  return e;
}

class GrepSelect : public ::testing::Test {
 protected:
  TempDir tmp_{"grep_select"};
};

// Every selection with every form, on the three ways a file is read.
TEST_F(GrepSelect, FirstAndFieldAgreeWithThePlainReference) {
  std::mt19937_64 g(3535);
  std::vector<std::string> lines;
  std::string text;
  // Past the size from which a file is read in pieces on both threads.
  while (text.size() < (std::size_t{5} << 19)) {
    lines.push_back(random_line(g));
    text += lines.back() + "\n";
  }
  // The first 3000 lines make the small file, read whole; both files come from the same generated
  // lines, so one reference serves both.
  const std::vector<std::string> small_lines(lines.begin(), lines.begin() + 3000);
  std::string small_text;
  for (const auto& l : small_lines) small_text += l + "\n";
  const std::string big = tmp_.file("big", text), small = tmp_.file("small", small_text);

  // Field numbers matching the options; --field=2 checks the joined spelling, and 40 is past the
  // six fields a line can have.
  const struct {
    std::vector<std::string> words;
    unsigned field;
  } selections[] = {{{"--first"}, 0},      {{"--field", "1"}, 1}, {{"--field=2"}, 2},
                    {{"--field", "3"}, 3}, {{"--field", "5"}, 5}, {{"--field", "40"}, 40}};
  // Each form's flags as the reference reads them, with short and long spellings mixed; count
  // picks the -c output.
  const struct {
    std::vector<std::string> words;
    bool invert, which, numbered, count;
  } forms[] = {
      {{}, false, false, false, false},         {{"--invert"}, true, false, false, false},
      {{"-c"}, false, false, false, true},      {{"-v", "--count"}, true, false, false, true},
      {{"-n"}, false, false, true, false},      {{"--line-number", "-v"}, true, false, true, false},
      {{"--which"}, false, true, false, false}, {{"--which", "-n"}, false, true, true, false},
  };
  // Runs that select at least one line, checked at the end.
  std::size_t nonempty = 0;
  for (const auto& sel : selections) {
    for (const auto& form : forms) {
      std::vector<std::string> words = {"grep"};
      words.insert(words.end(), sel.words.begin(), sel.words.end());
      words.insert(words.end(), form.words.begin(), form.words.end());
      words.push_back(kNetworks);
      std::string trace;
      for (const auto& w : words) trace += w + " ";
      SCOPED_TRACE(trace);
      for (const bool large : {false, true}) {
        const auto& ls = large ? lines : small_lines;
        const Expected e = expected(ls, sel.field, form.invert, form.which, form.numbered);
        // -c writes the selected count, 0 included; standard error is empty in these runs, and the
        // status is 0 when a line is selected, 1 when none is.
        const Outcome want{form.count ? std::to_string(e.selected) + "\n" : e.out, "",
                           e.selected > 0 ? 0 : 1};
        nonempty += e.selected > 0;
        std::vector<std::string> file_words = words;
        // The file's name is the last word; the pipe run leaves it out so grep reads standard
        // input.
        file_words.push_back(large ? big : small);
        EXPECT_EQ(invoke(file_words), want) << (large ? "pieces" : "file");
        {
          // The block ends the pipe before the next run, so standard input is back to its original
          // for the --quiet run.
          StdinPipe in(large ? text : small_text);
          EXPECT_EQ(invoke(words), want) << "pipe";
        }
        // --quiet stops at the first line selected: its status alone.
        std::vector<std::string> quiet = file_words;
        // --quiet goes right after grep, ahead of the other options.
        quiet.insert(quiet.begin() + 1, "--quiet");
        EXPECT_EQ(invoke(quiet), (Outcome{"", "", want.status}));
      }
    }
  }
  // 6 selections, 8 forms and 2 sizes make 96 runs; the 16 with --field 40 select nothing, so at
  // least 80 means every other run selected something.
  EXPECT_GE(nonempty, 80u);  // --field 40 selects none
}

// On lines that hold one address, which is a field of its own, selecting by it gives what
// selecting without it gives.
TEST_F(GrepSelect, OneAddressALineAsWithout) {
  std::mt19937_64 g(77);
  const std::vector<std::string> addresses = {"10.1.2.3", "192.0.2.9", "2001:db8::7", "2001:db9::7",
                                              "::ffff:10.1.1.1"};
  const std::vector<std::string> words = {"GET", "-", "\"/index.html\"", "200", "x-y"};
  std::string text;
  std::vector<std::string> by_field(4);
  // 4000 lines of four fields with the address in one field chosen at random; by_field gathers the
  // lines by that field.
  for (int i = 0; i < 4000; ++i) {
    const unsigned at = static_cast<unsigned>(g() % 4);  // the address's field, from 0
    std::string line;
    for (unsigned k = 0; k < 4; ++k) {
      // A space, or a tab and a space: either is one field break, so the field numbers hold.
      if (k != 0) line += g() % 2 ? " " : "\t ";
      line += k == at ? addresses[g() % addresses.size()] : words[g() % words.size()];
    }
    text += line + "\n";
    by_field[at] += line + "\n";
  }
  const std::string all = tmp_.file("all", text);
  // Each form is put right after grep, the empty form adding nothing.
  for (const std::string form : {"", "-v", "-c", "--which"}) {
    SCOPED_TRACE(form);
    // With one address a line, --first can only pick that address, so it must match grep without a
    // selection.
    std::vector<std::string> plain = {"grep", kNetworks, all},
                             first = {"grep", "--first", kNetworks, all};
    if (!form.empty()) {
      plain.insert(plain.begin() + 1, form);
      first.insert(first.begin() + 1, form);
    }
    EXPECT_EQ(invoke(first), invoke(plain));
    for (unsigned k = 0; k < 4; ++k) {
      // Lines whose address is field k + 1, so --field k + 1 keeps every address they have and
      // must match the plain run.
      const std::string one = tmp_.file("field" + std::to_string(k), by_field[k]);
      std::vector<std::string> a = {"grep", "--field", std::to_string(k + 1), kNetworks, one},
                               b = {"grep", kNetworks, one};
      if (!form.empty()) {
        a.insert(a.begin() + 1, form);
        b.insert(b.begin() + 1, form);
      }
      EXPECT_EQ(invoke(a), invoke(b)) << k;
    }
  }
}

TEST_F(GrepSelect, FileNamesNumbersAndLists) {
  const std::string a = tmp_.file("a.log", "x 10.1.2.3 y\nno\n10.9.9.9\n");
  const std::string b = tmp_.file("b.log", "2001:db8::1 z\n");
  const std::string block = tmp_.file("block.txt", "10.1.0.0/16\n");
  const std::string doc = tmp_.file("doc.txt", "# documentation\n2001:db8::/32\n10.0.0.0/8\n");
  const struct {
    std::vector<std::string> words;
    Outcome want;
  } rows[] = {
      {{"grep", "-n", "10.0.0.0/8", a}, ok("1:x 10.1.2.3 y\n3:10.9.9.9\n")},
      {{"grep", "-H", "10.0.0.0/8", a}, ok(a + ":x 10.1.2.3 y\n" + a + ":10.9.9.9\n")},
      {{"grep", "--with-filename", "-n", "10.0.0.0/8", a},
       ok(a + ":1:x 10.1.2.3 y\n" + a + ":3:10.9.9.9\n")},
      {{"grep", "--no-filename", "10.0.0.0/8,::/0", a, b},
       ok("x 10.1.2.3 y\n10.9.9.9\n2001:db8::1 z\n")},
      {{"grep", "--no-filename", "-n", "::/0", a, b}, ok("1:2001:db8::1 z\n")},
      {{"grep", "-n", "::/0", a, b}, ok(b + ":1:2001:db8::1 z\n")},
      // The last of -H and --no-filename counts, as in other greps.
      {{"grep", "-H", "--no-filename", "::/0", b}, ok("2001:db8::1 z\n")},
      {{"grep", "--no-filename", "-H", "::/0", b}, ok(b + ":2001:db8::1 z\n")},
      {{"grep", "-c", "--no-filename", "10.0.0.0/8", a, b}, ok("2\n0\n")},
      {{"grep", "-c", "-H", "10.0.0.0/8", a}, ok(a + ":2\n")},
      {{"grep", "-c", "-n", "10.0.0.0/8", a}, ok("2\n")},
      // --which: with several lists, the list before its item.
      {{"grep", "--which", "--in", block, "--in", doc, a, b},
       ok(a + ":10.1.2.3\t" + block + ":10.1.0.0/16\n" + a + ":10.9.9.9\t" + doc + ":10.0.0.0/8\n" +
          b + ":2001:db8::1\t" + doc + ":2001:db8::/32\n")},
      {{"grep", "--which", "--no-filename", "-n", "--in", block, "--in", doc, a},
       ok("1:10.1.2.3\t" + block + ":10.1.0.0/16\n3:10.9.9.9\t" + doc + ":10.0.0.0/8\n")},
      {{"grep", "--which", "--in", doc, a}, ok("10.1.2.3\t10.0.0.0/8\n10.9.9.9\t10.0.0.0/8\n")},
      {{"grep", "--which", "10.0.0.0/8,10.1.0.0/16", a},
       ok("10.1.2.3\t10.1.0.0/16\n10.9.9.9\t10.0.0.0/8\n")},
      {{"--json", "grep", "-n", "--field", "2", "10.0.0.0/8", a},
       ok("{\"file\":\"" + a +
          "\",\"line\":1,\"text\":\"x 10.1.2.3 y\",\"matches\":[{\"address\":\"10.1.2.3\","
          "\"item\":\"10.0.0.0/8\"}]}\n")},
      // Refusals.
      {{"grep", "--first", "--field", "2", "10.0.0.0/8", a},
       {"", "maskery: --field and --first cannot be used together\n", 2}},
      {{"grep", "--field", "0", "10.0.0.0/8", a}, {"", "maskery: invalid field number: 0\n", 2}},
      {{"grep", "--field", "x", "10.0.0.0/8", a}, {"", "maskery: invalid field number: x\n", 2}},
      {{"grep", "--field=", "10.0.0.0/8", a}, {"", "maskery: invalid field number: \n", 2}},
      {{"grep", "--field", "2147483648", "10.0.0.0/8", a},
       {"", "maskery: invalid field number: 2147483648\n", 2}},
      {{"grep", "10.0.0.0/8", "--field"}, {"", "maskery: option --field needs a number\n", 2}},
  };
  for (const auto& row : rows) {
    std::string trace;
    for (const auto& w : row.words) trace += w + " ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(invoke(row.words), row.want);
  }
}

// --in and --skip-bad, the same in grep and contains.
TEST_F(GrepSelect, ListOptionsOfGrepAndContains) {
  const std::string log = tmp_.file("log", "a 10.1.2.3\nb 192.0.2.1\n");
  const std::string bad = tmp_.file("bad", "10.0.0.0/8\nbogus\n");
  const std::string good = tmp_.file("good", "192.0.2.0/24\n");
  const std::string named = "maskery: " + bad + ":2: not an address, prefix or range: bogus\n";
  const struct {
    std::vector<std::string> words;
    Outcome want;
  } rows[] = {
      {{"contains", "--in", good, "192.0.2.7", "192.0.2.0/25"}, ok("")},
      {{"contains", "--in", good, "--in", bad, "--skip-bad", "10.0.0.1"}, {"", named, 0}},
      {{"contains", "--in", good, "10.0.0.1"}, {"", "", 1}},
      {{"contains", "--in", good}, {"", "maskery: must specify an address, prefix or range\n", 2}},
      {{"contains", "--in"}, {"", "maskery: option --in needs a file\n", 2}},
      {{"contains", "--in", bad, "10.0.0.1"}, {"", named, 2}},
      {{"contains", "--skip-bad", "--in", bad, "192.0.2.1"}, {"", named, 1}},
      {{"--json", "contains", "--in", good, "192.0.2.1", "10.0.0.1"},
       {"{\"contains\":false,\"outside\":[\"10.0.0.1\"]}\n", "", 1}},
      {{"grep", "--in", bad, log}, {"", named, 2}},
      {{"grep", "--skip-bad", "--in", bad, log}, {"a 10.1.2.3\n", named, 0}},
      {{"grep", "--skip-bad", "--which", "--in", bad, log}, {"10.1.2.3\t10.0.0.0/8\n", named, 0}},
      {{"grep", "--skip-bad", "--in", bad, "--in", good, "-c", log}, {"2\n", named, 0}},
      {{"grep", "--skip-bad", "--in", good, "--first", log}, ok("b 192.0.2.1\n")},
  };
  for (const auto& row : rows) {
    std::string trace;
    for (const auto& w : row.words) trace += w + " ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(invoke(row.words), row.want);
  }
}

}  // namespace
}  // namespace maskery::testing
