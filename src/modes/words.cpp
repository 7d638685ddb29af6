#include "modes/words.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/address_text.hpp"
#include "core/failure.hpp"
#include "core/numbers.hpp"
#include "core/untrusted.hpp"

namespace maskery {

namespace {

using namespace std::string_literals;

// Address and length of an address/length word: its first two non-empty pieces between
// slashes; anything after them is ignored.
void split_cidr(std::string_view word, NetworkWords& net) {
  std::string_view pieces[2];
  std::size_t found = 0;
  while (found < 2) {
    const std::size_t slash = word.find('/');
    const std::string_view piece = word.substr(0, slash);
    if (!piece.empty()) pieces[found++] = piece;
    if (slash == std::string_view::npos) break;
    word.remove_prefix(slash + 1);
  }
  if (found < 2) fail_bare(std::string(msg::invalid_cidr));
  net.address = std::string(pieces[0]);
  // The piece ends at a slash or at the end of the word; read_prefix_length wants it alone.
  net.bits = read_prefix_length(std::string(pieces[1]).c_str());
}

// A mask word that is no address is refused, never taken as all ones.
Address mask_word(Family af, const char* word) {
  if (auto a = parse_address(af, word)) return *a;
  invalid_mask(word);
}

bool is_network_keyword(Family af, std::string_view word) {
  return word == "prefixlen" || word == "netmask" || (word == "mask" && af == Family::inet);
}

unsigned long keyword_bits(Family af, std::string_view keyword, const char* value) {
  if (keyword == "prefixlen") return read_prefix_length(value);
  if (keyword == "netmask") return mask_one_bits(mask_word(af, value));
  return mask_one_bits(invert_mask(mask_word(Family::inet, value)));
}

// "inet" or "inet6", for the forms that name the family second.
Family family_of(std::string_view family) {
  if (family == "inet") return Family::inet;
  if (family == "inet6") return Family::inet6;
  fail(std::string(msg::invalid_family).append(family));
}

// The family as word k.
Family family_word(const Words& word, std::size_t k, std::string_view missing) {
  if (word.size() < k) fail(std::string(missing));
  return family_of(word(k));
}

// How the network words end for a form: the reports let "print" end a longer keyword line;
// zones take more words after the network and name a wrong keyword.
enum class NetworkUse { report, zones };

// The network from word k on, as the reports read it: ADDRESS/LEN, or ADDRESS KEYWORD VALUE.
// Returns the first word after it.
std::size_t network_words(const Words& word, std::size_t k, NetworkUse use, NetworkWords& net) {
  const std::size_t n = word.size();
  const std::string_view w = word(k);
  if (w.find('/') != std::string_view::npos) {
    split_cidr(w, net);
    return k + 1;
  }
  if (n == k) fail(std::string(msg::need_bits));
  const std::string_view keyword = word(k + 1);
  if (use == NetworkUse::report) {
    net.address = w;
    if (!is_network_keyword(net.af, keyword)) usage();
    // Exactly four words, unless print mode lets "print" end a longer line.
    if (n != k + 2 && !net.with_listing) fail(std::string(msg::invalid_words_near).append(keyword));
  } else {
    if (!is_network_keyword(net.af, keyword)) {
      fail(std::string(msg::invalid_keyword).append(keyword));
    }
    if (n < k + 2) fail(std::string(msg::invalid_words_near).append(keyword));
    net.address = w;
  }
  net.bits = keyword_bits(net.af, keyword, word(k + 2));
  return k + 3;
}

ZonesRequest zones_request(const Words& word) {
  const std::size_t n = word.size();
  ZonesRequest r;
  r.network.af = family_word(word, 2, msg::need_family);
  if (n < 3) fail(std::string(msg::need_network));
  const std::size_t next = network_words(word, 3, NetworkUse::zones, r.network);
  bool styled = false;
  for (std::size_t i = next; i <= n; ++i) {
    const std::string_view w = word(i);
    if (w == "cnames" && !r.cnames) {
      r.cnames = true;
      continue;
    }
    if (!styled && (w == "rfc2317" || w == "rfc4183" || w == "range")) {
      if (r.network.af == Family::inet6) fail(std::string(msg::styles_inet_only).append(w));
      r.style = w == "rfc2317"   ? ZoneStyle::rfc2317
                : w == "rfc4183" ? ZoneStyle::rfc4183
                                 : ZoneStyle::range;
      styled = true;
      continue;
    }
    fail(std::string(msg::invalid_zones_word).append(w));
  }
  return r;
}

bool is_length_word(std::string_view w) {
  if (w.starts_with("/")) w.remove_prefix(1);
  return read_number_word(std::string(w).c_str()).has_value();
}

}  // namespace

FormRequest zones_words(const Words& word, Opts) {
  return zones_request(word);
}

FormRequest arpa4_words(const Words& word, Opts) {
  if (word.size() < 2) fail(std::string(msg::need_ip_dot));
  if (word.size() < 3) fail(std::string(msg::need_hostname));
  return PtrRequest{ReverseTree::in_addr_arpa, word(2), word(3)};
}

// A mode's options and the files it reads: standard input when none are named.
template <class Request>
Request options_and_files(const Words& word, Opts options) {
  Request r;
  fail_missing_value(
      read_options(word, 2, options, r, [&](std::size_t k) { r.files.emplace_back(word(k)); }));
  if (r.files.empty()) r.files.emplace_back("-");
  return r;
}

MergeRequest merge_words(const Words& word, Opts options) {
  return options_and_files<MergeRequest>(word, options);
}

GrepRequest grep_words(const Words& word, Opts options) {
  GrepRequest r;
  std::vector<std::string_view> positional;
  fail_missing_value(
      read_options(word, 2, options, r, [&](std::size_t k) { positional.emplace_back(word(k)); }));
  std::size_t at = 0;
  if (r.lists.empty()) {
    if (positional.empty()) fail(std::string(msg::need_networks));
    r.networks = positional[at++];
  }
  r.files.assign(positional.begin() + static_cast<std::ptrdiff_t>(at), positional.end());
  if (r.files.empty()) r.files.emplace_back("-");
  if (r.which && r.invert) fail(std::string(msg::which_invert));
  if (r.field_word.data() != nullptr) {
    // A field is counted from 1, in decimal digits; a line has fewer than 2^31 of them.
    const std::string_view w = r.field_word;
    unsigned long n = 0;
    const bool digits = !w.empty() && w.size() <= 10 && std::all_of(w.begin(), w.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    if (digits) n = std::stoul(std::string(w));
    if (!digits || n == 0 || n >= (1ul << 31)) fail(std::string(msg::invalid_field).append(w));
    r.field = static_cast<unsigned>(n);
    if (r.first) fail(std::string(msg::field_first));
  }
  return r;
}

ContainsRequest contains_words(const Words& word, Opts options) {
  ContainsRequest r;
  std::vector<std::string_view> positional;
  fail_missing_value(
      read_options(word, 2, options, r, [&](std::size_t k) { positional.emplace_back(word(k)); }));
  std::size_t at = 0;
  if (r.lists.empty()) {
    if (positional.empty()) fail(std::string(msg::need_networks));
    r.networks = positional[at++];
  }
  if (positional.size() == at) fail(std::string(msg::need_items));
  r.items.assign(positional.begin() + static_cast<std::ptrdiff_t>(at), positional.end());
  return r;
}

// The family, the network and the split words in the order they stand, the options among
// them; each word is checked as it comes, so that the first wrong word is the one named.
SplitRequest split_words(const Words& word, Opts options) {
  SplitRequest r;
  std::size_t seen = 0;  // words that are not options
  bool hosts = false;
  const auto on_word = [&](std::size_t k) {
    const char* const w = word(k);
    switch (seen++) {
      case 0:
        r.network.af = family_of(w);
        break;
      case 1:
        split_cidr(w, r.network);
        break;
      case 2:
        if (std::string_view(w) == "hosts") {
          hosts = true;
        } else {
          r.length = w;
        }
        break;
      default:
        if (hosts) {
          r.counts.push_back(w);
        } else {
          // One word too many: the length, when it is no length ("host 500"), else this one.
          fail(
              std::string(msg::invalid_split_word).append(is_length_word(r.length) ? w : r.length));
        }
    }
  };
  const Option* unfinished = read_options(word, 2, options, r, on_word, DashDigit::word);
  // Words missing at the end: the split's own first, as they come first in the line.
  if (seen < 1) fail(std::string(msg::need_family));
  if (seen < 2) fail(std::string(msg::need_network));
  if (seen < 3) fail(std::string(msg::need_split));
  if (hosts && r.counts.empty()) fail(std::string(msg::need_count));
  fail_missing_value(unfinished);
  return r;
}

BatchRequest batch_words(const Words& word, Opts) {
  BatchRequest r{{word.w.begin() + 1, word.w.end()}};
  // A first-word option given later would be taken for a file that is not there.
  for (const auto f : r.files) {
    if (f == "--json") fail(std::string(msg::json_first));
  }
  if (r.files.empty()) r.files.emplace_back("-");
  return r;
}

// Items as they stand; none: one a line from standard input.
ClassRequest class_words(const Words& word, Opts) {
  ClassRequest r;
  for (std::size_t i = 2; i <= word.size(); ++i) {
    const std::string_view w = word(i);
    if (w == "--json") fail(std::string(msg::json_first));
    r.items.push_back(w);
  }
  return r;
}

HelpRequest help_words(const Words&, Opts) {
  return {};
}

VersionRequest version_words(const Words&, Opts) {
  return {};
}

FormRequest read_original_form(std::span<const char* const> words) {
  const Words word{words};
  const std::size_t n = word.size();
  if (n == 0) usage();
  const std::string_view w1 = word(1);

  if (w1 == "stf") {
    const Family af = family_word(word, 2, msg::need_family);
    if (n < 3) fail(std::string(af == Family::inet ? msg::need_ip : msg::need_ip6_or_net));
    return StfRequest{af, word(3)};
  }
  if (w1 == "int6" || w1 == "arpa6") {
    if (n < 2) fail(std::string(msg::need_ip6));
    if (n < 3) fail(std::string(msg::need_hostname));
    return PtrRequest{w1 == "int6" ? ReverseTree::ip6_int : ReverseTree::ip6_arpa, word(2),
                      word(3)};
  }

  NetworkWords net;
  net.with_listing = std::string_view(word(n)) == "print";
  if (w1 == "inet") {
    net.af = Family::inet;
  } else if (w1 == "inet6") {
    net.af = Family::inet6;
  } else {
    fail(std::string(msg::word_quote).append(w1).append(msg::unknown_form));
  }
  if (n == 1) usage();
  if (std::string_view(word(2)) == "hosts") {
    if (n < 3) usage();
    return HostsRequest{net.af, word(3)};
  }
  network_words(word, 2, NetworkUse::report, net);
  return ReportRequest{std::move(net)};
}

FormRequest original_form_words(const Words& word, Opts) {
  return read_original_form(word.w);
}

DiffRequest diff_words(const Words& word, Opts options) {
  DiffRequest r;
  std::size_t seen = 0;
  fail_missing_value(read_options(word, 2, options, r, [&](std::size_t k) {
    if (seen == 2) fail(std::string(msg::extra_list).append(shown(word(k))));
    (seen++ == 0 ? r.old_list : r.new_list) = word(k);
  }));
  if (seen < 2) fail(std::string(msg::need_two_lists));
  return r;
}

CountRequest count_words(const Words& word, Opts options) {
  return options_and_files<CountRequest>(word, options);
}

CompareRequest compare_words(const Words& word, Opts options) {
  CompareRequest r;
  fail_missing_value(
      read_options(word, 2, options, r, [&](std::size_t k) { r.files.emplace_back(word(k)); }));
  if (r.files.size() < 2) fail(std::string(msg::need_two_lists));
  if (r.header && !r.csv) fail(std::string(msg::header_needs_csv));
  return r;
}

}  // namespace maskery
