// What a run asks for: one request value a form or mode, read from the words by the mode's
// reader (words.hpp) and carried out by its runner (execute.hpp), the two named by the mode's
// row in the table of modes (mode_table.hpp). Options arrive parsed (flags, lists); the
// words of an address, a length or a count are kept as the command line gave them, and the
// calculations convert them, so that every failure comes in the order the forms have always
// given it.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "forms/forms.hpp"
#include "forms/zones.hpp"

namespace maskery {

// inet|inet6 NETWORK [print]: the network report (and its listing).
struct ReportRequest {
  NetworkWords network;
};
// inet|inet6 hosts COUNT
struct HostsRequest {
  Family af = Family::inet;
  const char* count = nullptr;
};
// arpa4|arpa6|int6 ADDRESS HOSTNAME
struct PtrRequest {
  ReverseTree tree = ReverseTree::ip6_arpa;
  const char* address = nullptr;
  const char* hostname = nullptr;
};
// stf inet|inet6 ADDRESS
struct StfRequest {
  Family af = Family::inet;
  const char* address = nullptr;
};
// zones FAMILY NETWORK [STYLE] [cnames]
struct ZonesRequest {
  NetworkWords network;
  ZoneStyle style = ZoneStyle::rfc2317;
  bool cnames = false;
};
// The options of every mode that reads lists, in the same form for each (list_options.hpp):
// --delegated [--country CC[,CC]...] [--status S[,S]...] and --unmap.
struct ListOptions {
  bool delegated = false;                   // the files are delegated statistics
  std::vector<std::string_view> countries;  // --country words, comma-separated codes
  std::vector<std::string_view> statuses;   // --status words, comma-separated statuses
  bool unmap = false;                       // IPv4-mapped items are IPv4
};
// merge [--ranges] [--skip-bad] [--common] [--except FILE]... [FILE]...
struct MergeRequest {
  std::vector<std::string_view> files;    // standard input ("-") when none were given
  std::vector<std::string_view> excepts;  // lists whose addresses leave the result
  bool ranges = false;                    // first-last ranges rather than prefixes
  bool skip_bad = false;                  // bad lines named on standard error and skipped
  bool common = false;                    // the addresses in every file, not in any
  std::string_view reduce;                // --reduce N: at most N prefixes a family, or empty
  ListOptions list;
  std::string_view format, name, table;  // --format, --name, --table, or empty
  bool bare_hosts = false;               // single addresses without /32 or /128
};
// grep [--invert] [--count] [--quiet] [--which] NETWORKS|--in LIST... [FILE]...
struct GrepRequest {
  std::string_view networks;            // comma-separated items, when no --in is given
  std::vector<std::string_view> lists;  // --in
  std::vector<std::string_view> files;  // standard input ("-") when none were given
  bool invert = false, count = false, quiet = false, which = false;
  ListOptions list;
  bool first = false;           // only the first address of a line counts
  std::string_view field_word;  // --field N as given; field is its value
  unsigned field = 0;           // only an address that is the whole of this field counts
  bool line_number = false;     // the line's number before it
  // Whether the file's name is written before a line: with more than one file, or as told.
  enum class Names : std::uint8_t { if_several, always, never } names = Names::if_several;
  bool skip_bad = false;  // bad lines of the lists named on standard error and skipped
};
// contains NETWORKS|--in LIST... ITEM...
struct ContainsRequest {
  std::string_view networks;
  std::vector<std::string_view> lists;  // --in
  std::vector<std::string_view> items;
  bool skip_bad = false;
  ListOptions list;
};
// split inet|inet6 NETWORK (/LEN | hosts COUNT...) [--except LIST]...
struct SplitRequest {
  NetworkWords network;                   // ADDRESS/LEN, host bits ignored
  const char* length = nullptr;           // "/LEN": subnets of that length
  std::vector<const char*> counts;        // or, after "hosts": blocks for these counts
  std::vector<std::string_view> excepts;  // lists of the addresses in use
  ListOptions list;
  std::string_view format, name, table;  // --format, --name, --table, or empty
  bool bare_hosts = false;               // single addresses without /32 or /128
};
// batch [FILE]...
struct BatchRequest {
  std::vector<std::string_view> files;  // standard input ("-") when none were given
};
// class [ITEM]...
struct ClassRequest {
  std::vector<std::string_view> items;  // none: items one a line from standard input
};
// diff [--ranges] [--quiet] [--skip-bad] OLD NEW
struct DiffRequest {
  std::string_view old_list, new_list;
  bool ranges = false;  // first-last ranges rather than prefixes
  bool quiet = false;   // the status alone
  bool skip_bad = false;
};
// count [--skip-bad] [FILE]...
struct CountRequest {
  std::vector<std::string_view> files;  // standard input ("-") when none were given
  bool skip_bad = false;
};
// compare [--csv [--header]] [--skip-bad] FILE FILE...
struct CompareRequest {
  std::vector<std::string_view> files;  // two or more
  bool csv = false, header = false, skip_bad = false;
};
// --help, --version
struct HelpRequest {};
struct VersionRequest {};

// The requests of one record each (the original forms, arpa4 and zones): which of them the
// words make is known only once the words are read.
using FormRequest = std::variant<ReportRequest, HostsRequest, PtrRequest, StfRequest, ZonesRequest>;

}  // namespace maskery
