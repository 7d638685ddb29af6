/*
 * Holds the table of every first word the program takes: for each mode, its option rows, its help
 * lines, the reader of its words and the function that runs it. run_command looks the first word
 * up by name or alias and hands any other word to the original forms' reader. A mode's Failure
 * gets that mode's failure status before it leaves. help_text builds the whole --help text from
 * the same table, so a mode or option added to it shows in help with no other change.
 */
#include "modes/mode_table.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "modes/execute.hpp"
#include "modes/list_options.hpp"
#include "modes/words.hpp"
#include "version.hpp"

namespace maskery {

namespace {

int show_help(const HelpRequest&, const RunContext& ctx) {
  ctx.out.write(help_text());
  return 0;
}

// One line: "maskery ", the version, a newline.
int show_version(const VersionRequest&, const RunContext& ctx) {
  ctx.out.write(std::string("maskery ").append(kVersion).append("\n"));
  return 0;
}

// The options of each mode. An option of the same name in two modes is listed once by
// --help, with the names of both.
constexpr std::string_view kExceptHelp = "take the addresses listed in file out of the\nresult";
// One text shared by several modes. help_text lists each option name once, with the help of the
// first mode in table order that gives it a text.
constexpr std::string_view kSkipBadHelp = "name every bad line on\nstandard error and skip it";

// Each '\n' in a help text starts a new line that option_lines indents to its column.
constexpr std::string_view kFormatHelp =
    "write cidr, ranges, netmask, wildcard, or a file for\n"
    "nft, ipset, bird, cisco or juniper (man maskery, FORMATS)";
constexpr std::string_view kNameHelp = "the set, prefix list or access list the file fills";
constexpr std::string_view kTableHelp = "the nft table of the sets (maskery)";
constexpr std::string_view kBareHelp = "a single address without /32 or /128";

// The output options of the modes that write a list.
template <class R>
constexpr std::array<Option, 4> output_options() {
  // Put after the list options in merge and split, so help lists them in this order within those
  // modes.
  return {value<&R::format>("--format", "name", msg::need_format_name, kFormatHelp),
          value<&R::name>("--name", "name", msg::need_set_name, kNameHelp),
          value<&R::table>("--table", "name", msg::need_table_name, kTableHelp),
          flag<&R::bare_hosts>("--bare-hosts", "", kBareHelp)};
}

// Merge's own five options, then --delegated, --country, --status and --unmap, then the output
// options.
constexpr auto kMergeOptions = joined(
    std::to_array<Option>({
        flag<&MergeRequest::ranges>("--ranges", "", "write first-last ranges instead of prefixes"),
        each<&MergeRequest::excepts>("--except", "file", msg::need_option_file, kExceptHelp),
        flag<&MergeRequest::skip_bad>("--skip-bad", "", kSkipBadHelp),
        flag<&MergeRequest::common>("--common", "",
                                    "the addresses in every file rather than in any"),
        value<&MergeRequest::reduce>("--reduce", "n", msg::need_reduce_count,
                                     "at most n prefixes a family that hold every address, with\n"
                                     "the fewest addresses added"),
    }),
    joined(list_options<&MergeRequest::list>(), output_options<MergeRequest>()));

constexpr std::string_view kInHelp = "the networks listed in a file; may be repeated";

// A switch that sets a member to one of its values, a later one replacing an earlier one
// (-H and --no-filename).
template <auto member, auto to>
constexpr Option choice(std::string_view name, std::string_view alias, std::string_view help) {
  using R = typename option_detail::Member<decltype(member)>::Request;
  // No value and no missing-value message: the switch only stores `to`. Because -H and
  // --no-filename both write names, the one given last wins. Their empty help texts put them on
  // the line of the option before them.
  return {name,
          alias,
          {},
          {},
          help,
          [](void* r, std::string_view) { static_cast<R*>(r)->*member = to; },
          &kRequestTag<R>};
}

// An option with an empty help text shares the line of the one before it, and that line's text has
// one part for each: --invert's four parts are for --invert, --count, --quiet and --which,
// --line-number's three are for it, --with-filename and --no-filename, and --field joins --first.
constexpr auto kGrepOptions = joined(
    std::to_array<Option>({
        each<&GrepRequest::lists>("--in", "list", msg::need_in_file, kInHelp),
        flag<&GrepRequest::invert>("--invert", "-v",
                                   "lines with no address inside; their number; nothing;\n"
                                   "each matching address and the item that holds it"),
        flag<&GrepRequest::count>("--count", "-c", ""),
        flag<&GrepRequest::quiet>("--quiet", "-q", ""),
        flag<&GrepRequest::which>("--which", "", ""),
        flag<&GrepRequest::first>("--first", "",
                                  "only the first address of a line counts; only an address\n"
                                  "that is the whole of field n (split at blanks, from 1;\n"
                                  "[v6], v4:port and [v6]:port count as the address)"),
        value<&GrepRequest::field_word>("--field", "n", msg::need_field, ""),
        flag<&GrepRequest::line_number>("--line-number", "-n",
                                        "the line's number before it; the file's name before it\n"
                                        "always; never"),
        choice<&GrepRequest::names, GrepRequest::Names::always>("--with-filename", "-H", ""),
        choice<&GrepRequest::names, GrepRequest::Names::never>("--no-filename", "", ""),
        flag<&GrepRequest::skip_bad>("--skip-bad", "", kSkipBadHelp),
    }),
    list_options<&GrepRequest::list>());

// Contains takes --in and the list options but none of grep's output switches.
constexpr auto kContainsOptions =
    joined(std::to_array<Option>({
               each<&ContainsRequest::lists>("--in", "list", msg::need_in_file, kInHelp),
               flag<&ContainsRequest::skip_bad>("--skip-bad", "", kSkipBadHelp),
           }),
           list_options<&ContainsRequest::list>());

// Split takes --except, the list options and the output options, but not --skip-bad.
constexpr auto kSplitOptions =
    joined(std::to_array<Option>({
               each<&SplitRequest::excepts>("--except", "file", msg::need_option_file, kExceptHelp),
           }),
           joined(list_options<&SplitRequest::list>(), output_options<SplitRequest>()));

// Diff, count and compare get no list options, so --delegated, --country, --status and --unmap are
// not accepted by them.
constexpr auto kDiffOptions = std::to_array<Option>({
    flag<&DiffRequest::ranges>("--ranges", "", "write first-last ranges instead of prefixes"),
    flag<&DiffRequest::quiet>("--quiet", "-q", "write nothing: the status alone"),
    flag<&DiffRequest::skip_bad>("--skip-bad", "", kSkipBadHelp),
});

constexpr auto kCountOptions = std::to_array<Option>({
    flag<&CountRequest::skip_bad>("--skip-bad", "", kSkipBadHelp),
});

constexpr auto kCompareOptions = std::to_array<Option>({
    flag<&CompareRequest::csv>("--csv", "",
                               "name1,name2,entries1,entries2,ips1,ips2,combined_ips,\n"
                               "common_ips lines, both families together"),
    flag<&CompareRequest::header>("--header", "", "the csv's header line first"),
    flag<&CompareRequest::skip_bad>("--skip-bad", "", kSkipBadHelp),
});

// Every first word but --json (which run() takes before a mode is read), in the order of
// --help. The original forms keep their own reading (read_original_form), which also names a first
// word that is none of these.
constexpr auto kModes = std::to_array<Mode>({
    {.name = "inet",
     .command = command<original_form_words, execute>,
     .summary =
         "  inet|inet6 address/len, or address prefixlen len, netmask mask, mask inverse-mask\n"
         "        report the network: first and last address, number of addresses, prefix\n"
         "        length and masks; with print, every line starts with \"; \" and every\n"
         "        address of the network is listed after the report\n"
         "  inet|inet6 hosts count     the prefix length a network of count addresses needs\n",
     .completions = "hosts",
     .in_batch = true},
    {.name = "inet6",
     .command = command<original_form_words, execute>,
     .completions = "hosts",
     .in_batch = true},
    {.name = "arpa6",
     .command = command<original_form_words, execute>,
     .summary =
         "  arpa6|int6 address name    the PTR line of an IPv6 address (ip6.arpa or ip6.int)\n",
     .in_batch = true},
    {.name = "int6", .command = command<original_form_words, execute>, .in_batch = true},
    {.name = "arpa4",
     .command = command<arpa4_words, execute>,
     .synopsis = "arpa4 address hostname",
     .summary = "  arpa4 address name         the PTR line of an IPv4 address (in-addr.arpa)\n",
     .in_batch = true},
    {.name = "stf",
     .command = command<original_form_words, execute>,
     .summary = "  stf inet address           the 6to4 prefix of an IPv4 address\n"
                "  stf inet6 prefix           the IPv4 address inside a 6to4 prefix\n",
     .completions = "inet inet6",
     .in_batch = true},
    {.name = "zones",
     .command = command<zones_words, execute>,
     .synopsis = "zones [inet | inet6] network [rfc2317 | rfc4183 | range] [cnames]",
     .summary =
         "  zones family network       the reverse zones that cover the network; rfc2317,\n"
         "                             rfc4183 or range names a classless zone, cnames adds\n"
         "                             the CNAME lines its parent zone needs\n",
     .completions = "inet inet6",
     .in_batch = true},
    {.name = "merge",
     .command = command<merge_words, merge_mode>,
     .options = kMergeOptions,
     .synopsis =
         "merge [--ranges] [--skip-bad] [--common] [--except file]... [--reduce n] [file]...\n"
         "merge [options] --format name [--name name] [--table name] [--bare-hosts] [file]...",
     .summary =
         "  merge [file]...            the addresses, prefixes and ranges of the files (or of\n"
         "                             standard input) as the fewest prefixes\n",
     .reads_input = true},
    {.name = "grep",
     .command = command<grep_words, grep_mode>,
     .options = kGrepOptions,
     .synopsis = "grep [--invert] [--count] [--quiet] [--which] networks [file]...\n"
                 "grep [options] --in list [--in list]... [file]...\n"
                 "grep [--first | --field n] [-n] [-H | --no-filename] [--skip-bad] ...",
     .summary = "  grep networks [file]...    the lines that hold an address inside the networks\n"
                "                             (comma-separated addresses, prefixes and ranges)\n",
     .reads_input = true,
     .failure_status = 2},
    {.name = "contains",
     .command = command<contains_words, contains_mode>,
     .options = kContainsOptions,
     .synopsis = "contains networks item...\n"
                 "contains [--skip-bad] --in list [--in list]... item...",
     .summary = "  contains networks item...  status 0 when every item lies inside the networks\n",
     .failure_status = 2},
    {.name = "split",
     .command = command<split_words, split_mode>,
     .options = kSplitOptions,
     .synopsis = "split [inet | inet6] network (/len | hosts count...) [--except file]...\n"
                 "split [inet | inet6] network /len [options] --format name [--name name]",
     .summary =
         "  split family network /len  every subnet of that length; with --except, the free ones\n"
         "  split family network hosts count...\n"
         "                             blocks for the counts, largest first, lowest free first\n",
     .completions = "inet inet6"},
    {.name = "batch",
     .command = command<batch_words, batch_mode>,
     .synopsis = "batch [file]...",
     .summary = "  batch [file]...            one request per line, as if each were given here\n",
     .reads_input = true},
    {.name = "class",
     .command = command<class_words, class_mode>,
     .synopsis = "class [item]...",
     .summary =
         "  class [item]...            what each address, prefix or range (or line of standard\n"
         "                             input) is: its class, the special-purpose registry row\n"
         "                             that decides it, and global or not-global\n"
         "  @name                      a named set, in place of a list file or a networks word:\n"
         "                             @private-use, @documentation, @global, @non-global and\n"
         "                             more (man maskery, NAMED SETS); a file named @x is ./@x\n",
     .reads_input = true},
    {.name = "diff",
     .command = command<diff_words, diff_mode>,
     .options = kDiffOptions,
     .synopsis = "diff [--ranges] [--quiet] [--skip-bad] old new",
     .summary =
         "  diff old new               the addresses only in old (-prefix lines) and only in\n"
         "                             new (+prefix lines); status 0 when there are none\n",
     .reads_input = true,
     .failure_status = 2},
    {.name = "count",
     .command = command<count_words, count_mode>,
     .options = kCountOptions,
     .synopsis = "count [--skip-bad] [file]...",
     .summary =
         "  count [file]...            lines, items, prefixes and addresses of each list and of\n"
         "                             their union, each family apart, exact\n",
     .reads_input = true},
    {.name = "compare",
     .command = command<compare_words, compare_mode>,
     .options = kCompareOptions,
     .synopsis = "compare [--csv [--header]] [--skip-bad] file file...",
     .summary =
         "  compare file file...       for every pair of lists, the addresses of each, in both,\n"
         "                             in one alone and in either\n",
     .reads_input = true},
    // First-word options: their summary is their line among the options.
    {.name = "--help",
     .alias = "-h",
     .command = command<help_words, show_help>,
     .summary = "print this help and exit"},
    {.name = "--version",
     .alias = "-V",
     .command = command<version_words, show_version>,
     .summary = "print the version and exit"},
});

// Any other first word, and the original forms' own: their reader names a word that is no
// form.
constexpr Mode kOriginalForms{
    .name = "", .command = command<original_form_words, execute>, .in_batch = true};

// "  LEFT  text": the text at column 18, on the next line when the left part is longer.
void option_lines(std::string& s, std::string_view left, std::string_view text) {
  // Help texts start at this column. The "  " indent and the left part must end before it, so a
  // left part of 16 characters or more pushes the text to the next line.
  constexpr std::size_t kColumn = 18;
  s.append("  ").append(left);
  // For example, "--in list" is 9 characters: 2 + 9 = 11 < 18, so 7 spaces are added and the text
  // starts at column 18.
  if (left.size() + 2 < kColumn) {
    s.append(kColumn - 2 - left.size(), ' ');
  } else {
    s.append("\n").append(kColumn, ' ');
  }
  // Each '\n' in the text ends a line, and the next part is indented to the column. A text without
  // one gives a single line, and every line ends with a newline.
  for (;;) {
    const std::size_t nl = text.find('\n');
    s.append(text.substr(0, nl)).append("\n");
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
    s.append(kColumn, ' ');
  }
}

void append_lines(std::string& s, std::string_view prefix, std::string_view lines) {
  // An empty text adds nothing, so a mode with no synopsis adds no line. A final '\n' adds no
  // empty line either, since the loop stops once nothing is left.
  while (!lines.empty()) {
    const std::size_t nl = lines.find('\n');
    s.append(prefix).append(lines.substr(0, nl)).append("\n");
    if (nl == std::string_view::npos) break;
    lines.remove_prefix(nl + 1);
  }
}

// "a", "a and b", "a, b and c".
std::string names_list(const std::vector<std::string_view>& names) {
  // For example, {"grep", "contains", "diff"} gives "grep, contains and diff", and one name is
  // written alone.
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) s.append(i + 1 == names.size() ? " and " : ", ");
    s.append(names[i]);
  }
  return s;
}

}  // namespace

std::span<const Mode> modes() noexcept {
  return kModes;
}

// A linear search in table order, and the first match wins. The empty-alias check keeps an empty
// first word from matching a mode that has no alias.
const Mode* find_mode(std::string_view first_word) noexcept {
  for (const Mode& m : kModes) {
    if (first_word == m.name || (!m.alias.empty() && first_word == m.alias)) return &m;
  }
  return nullptr;
}

int run_command(std::span<const char* const> words, const RunContext& ctx) {
  // No words at all go to usage().
  if (words.empty()) usage();
  const Mode* const found = find_mode(words[0]);
  // An unknown word is read as an original form, whose reader names a word that is no form.
  const Mode& mode = found != nullptr ? *found : kOriginalForms;
  try {
    // The words passed on still include the first word.
    return mode.command(Words{words}, mode.options, ctx);
  } catch (Failure& f) {
    // The status that grep, contains and diff set to 2 is put on any Failure their run throws.
    f.set_status(mode.failure_status);
    throw;  // the exception itself, so that a WriteFailure stays one
  }
}

// The order of the text: usage, every synopsis line, the about text, the mode summaries, the
// options, the first-word options, and the exit-status lines.
std::string help_text() {
  std::string s(msg::usage);
  for (const Mode& m : kModes) append_lines(s, "       maskery ", m.synopsis);
  s.append(msg::help_about);
  for (const Mode& m : kModes) {
    // The summaries of --help and --version are written later, as lines among the options.
    if (!m.name.starts_with("-")) s.append(m.summary);
  }
  s.append(msg::help_options);
  std::vector<std::string_view> listed;
  for (const Mode& m : kModes) {
    for (std::size_t i = 0; i < m.options.size(); ++i) {
      const Option& o = m.options[i];
      // An option with no text of its own is skipped because it was already joined to the line
      // before it. A name already listed is also skipped, so --skip-bad, found in six modes, is
      // written once, under merge.
      if (o.help.empty() || std::find(listed.begin(), listed.end(), o.name) != listed.end()) {
        continue;
      }
      listed.push_back(o.name);
      std::string left(o.name);
      if (!o.value.empty()) left.append(" ").append(o.value);
      // The options after it without a text of their own share its line.
      for (std::size_t j = i + 1; j < m.options.size() && m.options[j].help.empty(); ++j) {
        left.append(", ").append(m.options[j].name);
      }
      std::string takers;
      // Every mode that has an option of this name, in table order: for --skip-bad, "(merge, grep,
      // contains, diff, count, compare". The mode m itself is always among them, so the
      // parenthesis is always opened. Names joined onto the line are not looked up.
      for (const Mode& t : kModes) {
        for (const Option& other : t.options) {
          if (other.name == o.name) takers.append(takers.empty() ? "(" : ", ").append(t.name);
        }
      }
      option_lines(s, left, takers + ") " + std::string(o.help));
    }
  }
  for (const Mode& m : kModes) {
    if (m.name.starts_with("-")) {
      // Written as "-h, --help" and "-V, --version", with the summary as the text.
      option_lines(s, std::string(m.alias).append(", ").append(m.name), m.summary);
    }
  }
  std::vector<std::string_view> yes_no;
  for (const Mode& m : kModes) {
    // The modes whose status 2 means failure, in table order: grep, contains and diff.
    if (m.failure_status == 2) yes_no.push_back(m.name);
  }
  s.append(msg::help_status).append(names_list(yes_no)).append(msg::help_yes_no);
  s.append(msg::help_end);
  return s;
}

}  // namespace maskery
