#include "writers/formats.hpp"

#include <array>
#include <string>

#include "core/failure.hpp"
#include "core/messages.hpp"
#include "core/untrusted.hpp"

namespace maskery {

namespace {

constexpr std::array<std::pair<std::string_view, ListFormat>, 9> kFormats{{
    {"cidr", ListFormat::cidr},
    {"ranges", ListFormat::ranges},
    {"netmask", ListFormat::netmask},
    {"wildcard", ListFormat::wildcard},
    {"nft", ListFormat::nft},
    {"ipset", ListFormat::ipset},
    {"bird", ListFormat::bird},
    {"cisco", ListFormat::cisco},
    {"juniper", ListFormat::juniper},
}};

bool named_format(ListFormat f) noexcept {
  return f == ListFormat::nft || f == ListFormat::ipset || f == ListFormat::bird ||
         f == ListFormat::cisco || f == ListFormat::juniper;
}

// A name every format takes as it is: nft and BIRD identifiers, ipset names (31 bytes at most,
// the longest a temporary set's "NAME_v4-new" may be), ACL and prefix-list names.
void check_name(std::string_view name) {
  bool ok = !name.empty() && name.size() <= 24 && !(name.front() >= '0' && name.front() <= '9');
  for (const char c : name) {
    ok = ok &&
         ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  }
  if (!ok) fail(std::string(msg::invalid_set_name).append(shown(name)));
}

// The dotted quad of a number, as text.
std::string dotted(std::uint32_t v) {
  char buf[kMaxAddressText + 1];
  return {buf, format_ipv4(buf, v)};
}

}  // namespace

ListOutput read_list_output(std::string_view format, std::string_view name, std::string_view table,
                            bool bare_hosts, bool ranges, bool json) {
  ListOutput o;
  o.bare_hosts = bare_hosts;
  if (!format.empty()) {
    bool known = false;
    for (const auto& [word, f] : kFormats) {
      if (format == word) {
        o.format = f;
        known = true;
      }
    }
    if (!known) {
      fail(std::string(msg::invalid_format).append(shown(format)).append(msg::known_formats));
    }
  }
  if (ranges) {
    if (!format.empty() && o.format != ListFormat::ranges) fail(std::string(msg::ranges_format));
    o.format = ListFormat::ranges;
  }
  if (json && !plain_format(o.format)) fail(std::string(msg::json_format));
  if (named_format(o.format)) {
    if (name.empty()) fail(std::string(msg::format_needs_name));
    check_name(name);
    o.name = name;
  } else if (!name.empty()) {
    fail(std::string(msg::name_unused));
  }
  if (!table.empty()) {
    if (o.format != ListFormat::nft) fail(std::string(msg::table_unused));
    check_name(table);
    o.table = table;
  }
  return o;
}

ListLines::ListLines(const ListOutput& o, bool v6) : bare_(o.bare_hosts) {
  const unsigned width = v6 ? 128 : 32;
  const std::string family = v6 ? "_v6" : "_v4";
  const std::string set = std::string(o.name) + family;
  const std::string table(o.table);
  std::string stem, end = "\n";
  enum class Mask { length, netmask, wildcard } mask = Mask::length;
  bool bare = o.bare_hosts;
  switch (o.format) {
    case ListFormat::cidr:
    case ListFormat::ranges:
      break;
    case ListFormat::netmask:
      if (!v6) mask = Mask::netmask;
      break;
    case ListFormat::wildcard:
      if (!v6) mask = Mask::wildcard;
      break;
    case ListFormat::nft:
      // The table and set are declared (nothing happens when they exist), emptied, and
      // filled, all in the one transaction nft -f makes of a file: a reload replaces the set.
      head_ = "table inet " + table + " {\n\tset " + set + " {\n\t\ttype " +
              (v6 ? "ipv6_addr" : "ipv4_addr") + "\n\t\tflags interval\n\t}\n}\nflush set inet " +
              table + " " + set + "\n";
      open_ = "add element inet " + table + " " + set + " {";
      stem = ",\n\t";
      end = "";
      skip_first_ = 1;
      close_ = "\n}\n";
      whole_ = true;
      break;
    case ListFormat::ipset: {
      // A fresh temporary set is filled (emptied first, should one be left from a run that
      // stopped), swapped with the set in use, and destroyed: the set in use changes in one
      // step. Both are created with the same maxelem, the most the family could need, since
      // `create -exist` passes only over a set that is the same.
      const std::string fresh = set + "-new";
      const std::string kind = std::string(" hash:net family ") + (v6 ? "inet6" : "inet") +
                               " maxelem " + std::to_string(v6 ? kIpsetMaxelem6 : kIpsetMaxelem4) +
                               " -exist\n";
      head_ = "create " + fresh + kind + "flush " + fresh + "\n";
      stem = "add " + fresh + " ";
      tail_ = "create " + set + kind + "swap " + fresh + " " + set + "\ndestroy " + fresh + "\n";
      whole_ = true;
      break;
    }
    case ListFormat::bird:
      open_ = "define " + set + " = [";
      stem = ",\n\t";
      end = "";
      skip_first_ = 1;
      close_ = "\n];\n";
      bare = false;  // a prefix set holds prefixes only
      break;
    case ListFormat::cisco:
      if (v6) {
        open_ = "ipv6 access-list " + set + "\n";
        stem = " permit ipv6 ";
        end = " any\n";
        bare = false;  // an IPv6 entry is a prefix, or "host ADDRESS"
      } else {
        open_ = "ip access-list standard " + std::string(o.name) + "\n";
        stem = " permit ";
        mask = Mask::wildcard;
      }
      break;
    case ListFormat::juniper:
      stem = "set policy-options prefix-list " + std::string(o.name) + " ";
      break;
  }
  std::memcpy(stem_, stem.data(), stem.size());
  stem_size_ = stem.size();
  std::memcpy(end_, end.data(), end.size());
  end_size_ = end.size();
  for (unsigned len = 0; len <= width; ++len) {
    std::string part;
    if (bare && len == width) {
      // the address alone
    } else if (mask == Mask::length) {
      part = "/" + std::to_string(len);
    } else {
      const std::uint32_t host = len == 32 ? 0 : 0xffffffffu >> len;
      part = mask == Mask::netmask ? "/" + dotted(~host) : " " + dotted(host);
    }
    std::memcpy(mask_[len].text, part.data(), part.size());
    mask_[len].size = static_cast<std::uint8_t>(part.size());
  }
}

}  // namespace maskery
