// Every message text of the program, in one place: the code and the fuzz targets take them
// from here.
#pragma once

#include <string_view>

namespace maskery {

namespace msg {
inline constexpr std::string_view usage =
    "usage: maskery [inet | inet6] address [netmask | mask ] mask <print>\n"
    "       maskery [inet | inet6] address [prefixlen] len <print>\n"
    "       maskery [inet | inet6] hosts value\n"
    "       maskery [int6 | arpa6] address hostname\n"
    "       maskery stf [inet | inet6 ] address\n";
// The frame of --help around the lines of the table of modes (modes/mode_table.cpp).
inline constexpr std::string_view help_about =
    "       maskery --json form...\n"
    "\n"
    "Calculate IPv4 and IPv6 networks.\n"
    "\n";
inline constexpr std::string_view help_options =
    "\n"
    "Options:\n"
    "  --json          write each result as one JSON object on one line\n";
// Then the modes whose status 1 means "no", and help_yes_no.
inline constexpr std::string_view help_status =
    "\n"
    "Exit status: 0 on success, 1 on any error (in batch: when any request failed);\n";
inline constexpr std::string_view help_yes_no = ": 0 yes, 1 no, 2 on an error.\n";
inline constexpr std::string_view help_end =
    "\n"
    "Full documentation: man maskery\n";

// The words of the command line (and of a batch line). Exact texts:
inline constexpr std::string_view invalid_address = "invalid address specification";
inline constexpr std::string_view invalid_cidr = "invalid address/cidr specification\n";  // bare
inline constexpr std::string_view need_family = "must specify an address family";
inline constexpr std::string_view need_ip = "must specify ip address";
inline constexpr std::string_view need_ip_dot = "must specify ip address.";
inline constexpr std::string_view need_ip6_or_net = "must specify ip6 address or net";
inline constexpr std::string_view need_ip6 = "must specify ip6 address.";
inline constexpr std::string_view need_hostname = "must specify a hostname.";
inline constexpr std::string_view need_network = "must specify a network";
inline constexpr std::string_view need_bits = "specify network bits or mask.";
inline constexpr std::string_view cnames_length =
    "`cnames' needs an inet network of prefix length 25 to 31";
// Texts that the offending word follows:
inline constexpr std::string_view invalid_family = "invalid address family: ";
inline constexpr std::string_view invalid_words_near = "invalid words near ";
inline constexpr std::string_view invalid_prefix_length = "invalid prefix length: ";
inline constexpr std::string_view invalid_keyword = "invalid network keyword: ";
inline constexpr std::string_view invalid_zones_word = "invalid zones word: ";
inline constexpr std::string_view styles_inet_only = "zone styles are for inet only: ";
inline constexpr std::string_view invalid_mask = "invalid mask specification: ";  // bare, + "\n"
// A first word that is no form: "`WORD' is an invalid address family."
inline constexpr std::string_view word_quote = "`";
inline constexpr std::string_view unknown_form = "' is an invalid address family.";

// Lists, and the modes that read files.
inline constexpr std::string_view not_item = "not an address, prefix or range";
inline constexpr std::string_view two_families = "a range of two families";
inline constexpr std::string_view ends_before_start = "a range that ends before it starts";
inline constexpr std::string_view item_prefix_length = "invalid prefix length";
inline constexpr std::string_view ambiguous_leading_zero = "ambiguous IPv4 address (leading zero)";
inline constexpr std::string_view ambiguous_hexadecimal = "ambiguous IPv4 address (hexadecimal)";
inline constexpr std::string_view ambiguous_short_form = "ambiguous IPv4 address (short form)";
inline constexpr std::string_view line_too_long = "line too long";
inline constexpr std::string_view too_many_items = "too many items";
inline constexpr std::string_view cannot_start_thread = "cannot start a thread: ";  // strerror
inline constexpr std::string_view more_bad_lines = " more bad lines skipped";  // after the count
inline constexpr std::string_view need_option_file = "option --except needs a file";
inline constexpr std::string_view need_reduce_count = "option --reduce needs a number";
inline constexpr std::string_view invalid_reduce_count = "invalid --reduce count: ";  // the word
inline constexpr std::string_view invalid_option = "invalid option: ";
inline constexpr std::string_view not_in_batch = "' cannot be used in a batch";  // after "`WORD"
inline constexpr std::string_view nul_in_word = "a NUL byte in a word";
inline constexpr std::string_view json_first = "--json must be the first word";

// Named sets: the text, the word, then known_sets and the names.
inline constexpr std::string_view unknown_set = "unknown set: ";
inline constexpr std::string_view missing_set_name = "missing set name: ";
inline constexpr std::string_view known_sets = "; known sets: ";

// split.
inline constexpr std::string_view need_split = "must specify /LEN or hosts COUNT...";
inline constexpr std::string_view need_count = "must specify a count";
inline constexpr std::string_view invalid_count = "invalid count: ";
inline constexpr std::string_view invalid_split_word = "invalid split word: ";
inline constexpr std::string_view shorter_than_network = " is shorter than the network ";
inline constexpr std::string_view hosts_do_not_fit = "hosts do not fit in ";

// grep and contains.
inline constexpr std::string_view need_in_file = "option --in needs a file";
inline constexpr std::string_view need_networks = "must specify networks (or --in LIST)";
inline constexpr std::string_view need_items = "must specify an address, prefix or range";
inline constexpr std::string_view which_invert = "--which and --invert cannot be used together";
inline constexpr std::string_view need_field = "option --field needs a number";
inline constexpr std::string_view invalid_field = "invalid field number: ";
inline constexpr std::string_view field_first = "--field and --first cannot be used together";

// diff, count and compare.
inline constexpr std::string_view need_two_lists = "must specify two lists";
inline constexpr std::string_view extra_list = "one list too many: ";  // the word
inline constexpr std::string_view header_needs_csv = "--header needs --csv";
inline constexpr std::string_view csv_json = "--csv and --json cannot be used together";
// The forms of list input: netmasks, labels, delegated statistics.
inline constexpr std::string_view noncontiguous_netmask = "non-contiguous netmask";
inline constexpr std::string_view label_too_long = "label longer than 255 bytes";
inline constexpr std::string_view not_delegated_row = "not a row of delegated statistics";
inline constexpr std::string_view delegated_start = "invalid start address";
inline constexpr std::string_view delegated_count = "invalid count of addresses";
inline constexpr std::string_view need_country = "option --country needs a country code";
inline constexpr std::string_view need_status = "option --status needs a status";
inline constexpr std::string_view filter_needs_delegated =
    "--country and --status need --delegated";
inline constexpr std::string_view invalid_country = "invalid country code: ";  // the word
inline constexpr std::string_view invalid_status = "invalid status: ";  // the word, known_statuses
inline constexpr std::string_view known_statuses =
    "; known statuses: allocated, assigned, available, reserved";
// The formats of merge and split (--format, --name, --table). Exact texts:
inline constexpr std::string_view need_format_name = "option --format needs a name";
inline constexpr std::string_view need_set_name = "option --name needs a name";
inline constexpr std::string_view need_table_name = "option --table needs a name";
inline constexpr std::string_view format_needs_name =
    "--format nft, ipset, bird, cisco and juniper need --name NAME";
inline constexpr std::string_view name_unused =
    "--name goes with --format nft, ipset, bird, cisco or juniper";
inline constexpr std::string_view table_unused = "--table goes with --format nft";
inline constexpr std::string_view json_format = "--json writes --format cidr or ranges only";
inline constexpr std::string_view ranges_format =
    "--ranges and another --format cannot be used together";
inline constexpr std::string_view hosts_format = "split hosts writes --format cidr only";
// Texts that a word follows:
inline constexpr std::string_view invalid_format = "invalid format: ";  // then known_formats
inline constexpr std::string_view known_formats =
    "; known formats: cidr, ranges, netmask, wildcard, nft, ipset, bird, cisco, juniper";
inline constexpr std::string_view invalid_set_name =
    "invalid name (a letter or _, then letters, digits or _, at most 24): ";

// Standard output.
inline constexpr std::string_view write_error = "write error: ";  // and the reason
// Every text that the command line's words alone can bring (no file read), for the fuzz
// target's check that a failure is one of the program's own messages. Exact texts:
inline constexpr std::string_view word_failures[] = {
    invalid_address,  need_family,       need_ip,         need_ip_dot,
    need_ip6_or_net,  need_ip6,          need_hostname,   need_network,
    need_bits,        cnames_length,     need_split,      need_count,
    need_networks,    need_items,        which_invert,    json_first,
    need_option_file, need_reduce_count, need_two_lists,  header_needs_csv,
    csv_json,         need_country,      need_status,     filter_needs_delegated,
    need_format_name, need_set_name,     need_table_name, format_needs_name,
    name_unused,      table_unused,      json_format,     ranges_format,
    hosts_format,     need_field,        field_first};
// Texts that a word follows:
inline constexpr std::string_view word_failure_heads[] = {
    invalid_family,       invalid_words_near, invalid_prefix_length, invalid_keyword,
    invalid_zones_word,   styles_inet_only,   invalid_split_word,    invalid_option,
    hosts_do_not_fit,     invalid_count,      unknown_set,           missing_set_name,
    invalid_reduce_count, extra_list,         invalid_country,       invalid_status,
    invalid_format,       invalid_set_name,   invalid_field};
// The reasons an item word is not an item, each followed by ": " and the word:
inline constexpr std::string_view item_failures[] = {not_item,
                                                     two_families,
                                                     ends_before_start,
                                                     item_prefix_length,
                                                     ambiguous_leading_zero,
                                                     ambiguous_hexadecimal,
                                                     ambiguous_short_form,
                                                     noncontiguous_netmask};
}  // namespace msg

}  // namespace maskery
