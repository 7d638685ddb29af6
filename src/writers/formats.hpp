// The formats a list of prefixes is written in (merge and split, --format): lines of prefixes
// or ranges as before, prefixes with a netmask or a wildcard mask, and the files that
// firewalls and routers load (nft, ipset restore, BIRD, Cisco and Juniper configuration).
//
// A line is the stem, the address, the mask part of its length and the end: all but the
// address are made once for a family, so that a line costs what a plain prefix line costs
// and a few fixed-size copies. Around a family's lines: its head and tail (a table and set
// declared and emptied; a temporary set, its swap), then its opening and closing (the
// element list, the prefix set, the access list), written around the lines when there are
// any. The formats that a reload replaces (nft, ipset) write the head and tail of both
// families even without a line, so that a family gone from the list is emptied in the
// firewall, never left as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/address.hpp"
#include "core/address_text.hpp"

namespace maskery {

enum class ListFormat : std::uint8_t {
  cidr,
  ranges,
  netmask,
  wildcard,
  nft,
  ipset,
  bird,
  cisco,
  juniper
};

// How a list is written, as the options asked.
struct ListOutput {
  ListFormat format = ListFormat::cidr;
  std::string_view name;               // the set, list or ACL name (--name)
  std::string_view table = "maskery";  // the nft table (--table)
  bool bare_hosts = false;             // a single address without /32 or /128 where allowed
};

// The output the options ask for, checked together: the format's name, --name and --table
// where the format takes them and only there, their grammar, --ranges (the same as --format
// ranges) and --json (cidr and ranges only). Empty words are options not given.
ListOutput read_list_output(std::string_view format, std::string_view name, std::string_view table,
                            bool bare_hosts, bool ranges, bool json);

// Whether the format is written by the writers of prefixes and of ranges that JSON shares.
constexpr bool plain_format(ListFormat f) noexcept {
  return f == ListFormat::cidr || f == ListFormat::ranges;
}

// The largest number of elements an ipset set of a family could be given: every set is
// created with it, since `create -exist` accepts an existing set only when it is the same.
inline constexpr std::uint64_t kIpsetMaxelem4 = std::uint64_t{1} << 31;
inline constexpr std::uint64_t kIpsetMaxelem6 = 0xffffffff;

// One family's lines in a format. Cheap to copy: each thread that makes text takes its own.
class ListLines {
 public:
  // The most bytes an element takes; stores may reach kSlack past its end.
  static constexpr std::size_t kMaxLine = 200;
  static constexpr std::size_t kSlack = 64;

  ListLines(const ListOutput& o, bool v6);

  // What comes before the family's first element and after its last: head and open, close and
  // tail. Without an element, head and tail alone when whole(), else nothing.
  std::string_view head() const noexcept { return head_; }
  std::string_view open() const noexcept { return open_; }
  std::string_view close() const noexcept { return close_; }
  std::string_view tail() const noexcept { return tail_; }
  bool whole() const noexcept { return whole_; }
  // Bytes at the start of the family's first element that are left out: the separator of a
  // format whose elements are separated (nft, BIRD) rather than ended.
  std::size_t skip_first() const noexcept { return skip_first_; }

  char* prefix(char* p, std::uint32_t a, unsigned len) noexcept {
    p = stem(p);
    return finish(format_ipv4(p, a), len);
  }
  char* prefix(char* p, u128 a, unsigned len) noexcept {
    p = stem(p);
    return finish(six_.write(p, static_cast<std::uint64_t>(a >> 64), static_cast<std::uint64_t>(a)),
                  len);
  }
  // A range: "first-last", or the address alone with --bare-hosts when they are one.
  template <class N>
  char* range(char* p, N a, N b) noexcept {
    p = stem(p);
    p = number(p, a);
    if (!(bare_ && a == b)) {
      *p++ = '-';
      p = number(p, b);
    }
    return end(p);
  }

 private:
  struct Part {
    char text[32];
    std::uint8_t size;
  };
  static constexpr std::size_t kStem = 64;
  static constexpr std::size_t kEnd = 16;

  char* stem(char* p) const noexcept {
    std::memcpy(p, stem_, kStem);
    return p + stem_size_;
  }
  char* end(char* p) const noexcept {
    std::memcpy(p, end_, kEnd);
    return p + end_size_;
  }
  char* finish(char* p, unsigned len) const noexcept {
    const Part& m = mask_[len];
    std::memcpy(p, m.text, sizeof m.text);
    return end(p + m.size);
  }
  char* number(char* p, std::uint32_t v) noexcept { return format_ipv4(p, v); }
  char* number(char* p, u128 v) noexcept {
    return six_.write(p, static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v));
  }

  char stem_[kStem]{};
  std::size_t stem_size_ = 0;
  char end_[kEnd]{};
  std::size_t end_size_ = 0;
  Part mask_[129]{};  // by length: "/24", "/255.255.255.0", " 0.0.0.255", or nothing
  bool bare_ = false;
  std::size_t skip_first_ = 0;
  bool whole_ = false;
  std::string head_, open_, close_, tail_;
  Ipv6Text six_;
};

}  // namespace maskery
