// maskery split inet|inet6 NETWORK /LEN [--except LIST]...: every subnet of a length inside a
// network, or only the free ones. maskery split inet|inet6 NETWORK hosts COUNT...
// [--except LIST]...: blocks for counts of addresses, placed largest first at the lowest
// free aligned address.
//
// The subnets stream: memory is constant whatever their number, and a reader that goes
// away (head) ends the run.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/address_text.hpp"
#include "core/failure.hpp"
#include "core/json.hpp"
#include "core/numbers.hpp"
#include "lists/list_input.hpp"
#include "lists/lookup.hpp"
#include "lists/ranges.hpp"
#include "modes/execute.hpp"
#include "modes/list_options.hpp"
#include "writers/formats.hpp"

namespace maskery {

namespace {

// A total of counts of addresses, which may pass 2^128 (two counts of 2^128 do): high
// times 2^128, plus low.
struct Total {
  std::uint64_t high = 0;
  u128 low = 0;
  void add_power_of_two(unsigned k) noexcept {
    if (k == 128) {
      ++high;
      return;
    }
    low += u128{1} << k;
    if (low < u128{1} << k) ++high;
  }
};

// The decimal digits of a total.
std::string decimal(Total t) {
  char buf[64];
  return {write_big_decimal(buf + sizeof buf, t.high, t.low), buf + sizeof buf};
}
std::string decimal(u128 v) {
  return decimal(Total{0, v});
}

inline char* copy_text(char* to, std::string_view s) noexcept {
  std::memcpy(to, s.data(), s.size());
  return to + s.size();
}

template <class R>
std::string prefix_text(Num<R> a, unsigned len) {
  return range_text(R{a, a | low_ones<Num<R>>(kWidth<R> - len)}, false);
}

// The digits of a group without its leading zeros, from the digit pairs of its two bytes.
struct GroupText {
  char text[4];
  std::uint8_t size;
};

// Stores 4 bytes at to, the first digits of them the group's digits (digits: as many as it
// has without its leading zeros).
inline void store_group(char* to, unsigned g, unsigned digits) noexcept {
  char all[8] = {};
  std::memcpy(all, kByteHex[g >> 8].data(), 2);
  std::memcpy(all + 2, kByteHex[g & 0xff].data(), 2);
  std::memcpy(to, all + 4 - digits, 4);
}

inline unsigned group_digits(unsigned g) noexcept {
  return g == 0 ? 1 : (static_cast<unsigned>(std::bit_width(g)) + 3) / 4;
}
inline GroupText group_text(unsigned g) noexcept {
  GroupText t{};
  t.size = static_cast<std::uint8_t>(group_digits(g));
  store_group(t.text, g, t.size);
  return t;
}

// The same for every group, made on first use, for the subnets that differ in their last
// group's every value (a /48 into /64s), where digits made from their pairs were slower.
// Made on first use, not before main: built there, the table cost every run of the program its
// memory and its time, and a split of few groups (a /32 into /56s) barely notices it
// (bench/run_split.sh).
const GroupText* group_texts() {
  static const std::vector<GroupText> table = [] {
    std::vector<GroupText> t(65536);
    for (unsigned g = 0; g < 65536; ++g) t[g] = group_text(g);
    return t;
  }();
  return table.data();
}

// The text of IPv6 subnets, which differ from one to the next in one group (the group of
// the last bit of their length) and have zeros after it: the text before and after that
// group is kept while the groups before it stay the same, so a line is two copies and the
// group's digits, rather than a full formatting of each (bench/run_split.sh).
class SubnetText6 {
 public:
  explicit SubnetText6(unsigned len) : group_(len == 0 ? 0 : (len - 1) / 16) {}

  // Lines "TEXT" + end for the subnets first, first + step, ... up to last (as numbers), all
  // with the same groups but the group of the length's last bit, none of them in ::/64,
  // written from out on; returns their end. Each takes at most kLine bytes, and the stores of
  // the last reach kLine bytes past its start.
  static constexpr std::size_t kLine = 2 * (kMaxAddressText + 1) + 32;
  char* write_run(char* out, u128 first, u128 step, std::size_t n, const char* end,
                  std::size_t end_size) noexcept {
    const unsigned shift = 112 - 16 * group_;
    if (!cached_ || (first & ~(u128{0xffff} << shift)) != key_) {
      learn(first & ~(u128{0xffff} << shift), shift);
    }
    // The group's digits, then the text after the group and the end, in one store.
    char tail[kMaxAddressText + 1 + 16];
    std::memcpy(tail, tail_, tail_size_);
    std::memcpy(tail + tail_size_, end, end_size);
    const std::size_t tail_size = tail_size_ + end_size;
    const auto g = static_cast<unsigned>(first >> shift) & 0xffff;
    const auto gstep = static_cast<unsigned>(step >> shift);
    // The fewer bytes stored a line, the faster: most stems and tails take 16 bytes or fewer
    // ("2001:db8:1234:" and "::/56\n"), and the widest stores made a /32 into /56s slower
    // (bench/run_split.sh).
    if (stem_size_ <= 16 && tail_size <= 16) {
      if (gstep >= 256 && tail_size + 4 <= 16) return run_joined(out, g, gstep, n, tail, tail_size);
      return run<16, 16>(out, g, gstep, n, tail, tail_size);
    }
    return run<sizeof stem_, sizeof tail>(out, g, gstep, n, tail, tail_size);
  }

  char* write(char* out, u128 a) noexcept {
    const auto hi = static_cast<std::uint64_t>(a >> 64);
    const auto lo = static_cast<std::uint64_t>(a);
    const unsigned shift = 112 - 16 * group_;
    const auto g = static_cast<unsigned>(a >> shift) & 0xffff;
    const u128 key = a & ~(u128{0xffff} << shift);
    // In ::/64 the dotted forms may take over; and a zero group changes the "::".
    if (g == 0 || hi == 0) return format_ipv6(out, hi, lo);
    if (!cached_ || key != key_) learn(key, shift);
    std::memcpy(out, stem_, sizeof stem_);
    out += stem_size_;
    const GroupText t = group_text(g);
    std::memcpy(out, t.text, 4);
    out += t.size;
    std::memcpy(out, tail_, sizeof tail_);
    return out + tail_size_;
  }

 private:
  template <std::size_t kStem, std::size_t kTail>
  char* run(char* out, unsigned g, unsigned gstep, std::size_t n, const char* tail,
            std::size_t tail_size) const noexcept {
    // A stretch of lines whose group has as many digits is lines of one length: each line's
    // place is known without the one before, and the stores of lines overlap in time.
    for (std::size_t i = 0; i < n;) {
      const GroupText* groups = group_texts();
      const unsigned digits = groups[g].size;
      const unsigned past = 1u << (4 * digits);  // the first group with one digit more
      const std::size_t k = std::min<std::size_t>(n - i, (past - g + gstep - 1) / gstep);
      const std::size_t line = stem_size_ + digits + tail_size;
      for (std::size_t j = 0; j < k; ++j, g += gstep) {
        char* p = out + j * line;
        std::memcpy(p, stem_, kStem);
        std::memcpy(p + stem_size_, groups[g].text, 4);
        std::memcpy(p + stem_size_ + digits, tail, kTail);
      }
      out += k * line;
      i += k;
    }
    return out;
  }

  // The same where the group takes at most 256 values (a step of 256 or more) and its
  // digits and the tail fit 16 bytes: both come from one table, made for the step and the
  // tail and kept while they stay, so that a line is two stores as a listing's is (three
  // were slower than the listing of as many lines, into /dev/null).
  char* run_joined(char* out, unsigned g, unsigned gstep, std::size_t n, const char* tail,
                   std::size_t tail_size) noexcept {
    if (joined_step_ != gstep || joined_tail_size_ != tail_size ||
        std::memcmp(joined_tail_, tail, tail_size) != 0) {
      for (unsigned k = 0; k * gstep < 65536; ++k) {
        const GroupText t = group_text(k * gstep);
        std::memcpy(joined_[k].text, t.text, 4);
        std::memcpy(joined_[k].text + t.size, tail, tail_size);
        joined_[k].size = static_cast<std::uint8_t>(t.size + tail_size);
      }
      joined_step_ = gstep;
      joined_tail_size_ = tail_size;
      std::memcpy(joined_tail_, tail, tail_size);
    }
    for (std::size_t i = 0; i < n;) {
      const unsigned digits = group_digits(g);
      const unsigned past = 1u << (4 * digits);
      const std::size_t k = std::min<std::size_t>(n - i, (past - g + gstep - 1) / gstep);
      const std::size_t line = stem_size_ + joined_[g / gstep].size;
      const Joined* j = joined_ + g / gstep;
      for (std::size_t x = 0; x < k; ++x) {
        char* p = out + x * line;
        std::memcpy(p, stem_, 16);
        std::memcpy(p + stem_size_, j[x].text, 16);
      }
      out += k * line;
      i += k;
      g += static_cast<unsigned>(k) * gstep;
    }
    return out;
  }

  // Where the group's digits stand: the texts with ffff and fffe there differ in its last.
  void learn(u128 key, unsigned shift) noexcept {
    char a[kMaxAddressText + 1], b[kMaxAddressText + 1];
    const u128 x = key | u128{0xffff} << shift, y = key | u128{0xfffe} << shift;
    const auto n = static_cast<std::size_t>(format_value(a, x) - a);
    format_value(b, y);
    std::size_t d = 0;
    while (a[d] == b[d]) ++d;
    stem_size_ = d - 3;
    std::memcpy(stem_, a, stem_size_);
    tail_size_ = n - d - 1;
    std::memcpy(tail_, a + d + 1, tail_size_);
    key_ = key;
    cached_ = true;
  }

  unsigned group_;
  bool cached_ = false;
  u128 key_ = 0;
  std::size_t stem_size_ = 0, tail_size_ = 0;
  char stem_[kMaxAddressText + 1]{};
  char tail_[kMaxAddressText + 1]{};
  struct Joined {
    char text[16];  // the group's digits, the tail and the end
    std::uint8_t size;
  };
  Joined joined_[256]{};
  unsigned joined_step_ = 0;
  std::size_t joined_tail_size_ = 0;
  char joined_tail_[16]{};
};

// The text of IPv4 subnets of one length (1 to 32) as lines: within a run that keeps the
// octets before the one of the length's last bit, a line is those octets' text (the stem, made
// once a run) and the text of that octet with the zero octets after it and the end, from a
// table made once; two stores a line, as the listing's (one subnet at a time was far slower
// than the listing of as many lines, into /dev/null: bench/run_split.sh).
class SubnetText4 {
 public:
  // Lines stored a run at a time may reach this far past the start of the last.
  static constexpr std::size_t kLine = 32;
  SubnetText4(unsigned len, const char* end, std::size_t end_size)
      : octet_((len - 1) / 8), shift_(24 - 8 * octet_), ostep_((1u << (32 - len)) >> shift_) {
    for (unsigned k = 0; k * ostep_ < 256; ++k) {
      char text[kMaxAddressText + 1] = {};
      const char* e = format_ipv4(text, k * ostep_ << shift_);
      const char* rest = past_stem(text);
      const auto n = static_cast<std::size_t>(e - rest);
      std::memcpy(tail_[k].text, rest, n);
      std::memcpy(tail_[k].text + n, end, end_size);
      tail_[k].size = static_cast<std::uint8_t>(n + end_size);
    }
  }
  // The octet of the length's last bit is at this shift.
  unsigned shift() const noexcept { return shift_; }
  // Lines for the n subnets from a on, all within one run, from out on; returns their end.
  char* write_run(char* out, std::uint32_t a, std::size_t n) const noexcept {
    char stem[kMaxAddressText + 1] = {};
    format_ipv4(stem, a);
    const auto stem_size = static_cast<std::size_t>(past_stem(stem) - stem);
    for (unsigned k = (a >> shift_ & 0xff) / ostep_; n > 0; --n, ++k) {
      std::memcpy(out, stem, 16);
      std::memcpy(out + stem_size, tail_[k].text, 16);
      out += stem_size + tail_[k].size;
    }
    return out;
  }

 private:
  struct Tail {
    char text[16];  // the octet's digits, the zero octets after it and the end
    std::uint8_t size;
  };
  // Where the text of an address goes on past the octets before the length's last one.
  const char* past_stem(const char* text) const noexcept {
    for (unsigned i = 0; i < octet_; ++i) {
      text = static_cast<const char*>(std::memchr(text, '.', 16)) + 1;
    }
    return text;
  }
  unsigned octet_, shift_, ostep_;
  Tail tail_[256]{};
};

// Writes subnets: "ADDRESS/LEN" lines, or the elements of a JSON array.
template <class R>
class SubnetWriter {
 public:
  SubnetWriter(unsigned len, bool json, bool bare, Sink& out)
      : len_(len), json_(json), out_(out), six_(len) {
    char* p = suffix_;
    if (!(bare && len == kWidth<R>)) p = write_prefix_length(p, len);
    *p++ = json_ ? '"' : '\n';
    suffix_size_ = static_cast<std::size_t>(p - suffix_);
  }
  // The subnets from a to b (the address of the last), in order.
  bool operator()(Num<R> a, Num<R> b) {
    const Num<R> step = low_ones<Num<R>>(kWidth<R> - len_) + 1;
    if constexpr (std::is_same_v<Num<R>, u128>) {
      // Runs within one value of the groups before the length's last group, outside ::/64,
      // a bufferful at a time; the first subnet of such a run, whose group is 0, and JSON
      // go one at a time.
      const unsigned shift = len_ == 0 ? 112 : 112 - 16 * ((len_ - 1) / 16);
      for (;;) {
        const u128 run_last = std::min(b, (a | low_ones<u128>(shift + 16)) & ~(step - 1));
        if (json_ || (a >> 64) == 0 || ((a >> shift) & 0xffff) == 0) {
          (*this)(a);
        } else {
          constexpr std::size_t lines =
              (Sink::kMaxReserve - SubnetText6::kLine) / SubnetText6::kLine;
          // Blocks in the run: a shift, as step is a power of two (and not 2^128, since a is
          // not the start of the space).
          const u128 n = ((run_last - a) >> (kWidth<R> - len_)) + 1;
          for (u128 done = 0; done < n;) {
            const auto k = static_cast<std::size_t>(std::min<u128>(n - done, lines));
            char* p = out_.reserve(lines * SubnetText6::kLine + SubnetText6::kLine);
            out_.commit(six_.write_run(p, a + done * step, step, k, suffix_, suffix_size_));
            done += k;
          }
          a = run_last;
        }
        if (a == b) return true;
        a += step;
      }
    } else {
      if (json_ || len_ == 0) {
        for (;; a += step) {
          (*this)(a);
          if (a == b) return true;
        }
      }
      if (!four_) four_.emplace(len_, suffix_, suffix_size_);
      constexpr std::size_t lines = (Sink::kMaxReserve - SubnetText4::kLine) / SubnetText4::kLine;
      for (;;) {
        // The last subnet of the run: the octets before the length's last stay the same.
        const Num<R> run_last =
            std::min(b, (a | low_ones<Num<R>>(four_->shift() + 8)) & ~(step - 1));
        const auto n = static_cast<std::size_t>((run_last - a) >> (kWidth<R> - len_)) + 1;
        for (std::size_t done = 0; done < n;) {
          const std::size_t k = std::min(n - done, lines);
          char* p = out_.reserve(lines * SubnetText4::kLine + SubnetText4::kLine);
          out_.commit(four_->write_run(p, a + static_cast<Num<R>>(done) * step, k));
          done += k;
        }
        if (run_last == b) return true;
        a = run_last + step;
      }
    }
  }

  bool operator()(Num<R> a) {
    char* p = out_.reserve(2 * kMaxAddressText);
    if (json_) {
      if (!first_) *p++ = ',';
      *p++ = '"';
      first_ = false;
    }
    if constexpr (std::is_same_v<Num<R>, u128>) {
      p = six_.write(p, a);
    } else {
      p = format_address(p, Address::v4(a));
    }
    std::memcpy(p, suffix_, sizeof suffix_);
    out_.commit(p + suffix_size_);
    return true;
  }

 private:
  unsigned len_;
  bool json_;
  Sink& out_;
  SubnetText6 six_;
  std::optional<SubnetText4> four_;  // IPv4 lines, made on first use
  bool first_ = true;
  char suffix_[8]{};
  std::size_t suffix_size_ = 0;
};

// Writes subnets in a format of ListLines (or as ranges, in JSON the objects merge writes):
// a line at a time, with what the format writes around a family's elements.
template <class R>
class FormatSubnets {
 public:
  FormatSubnets(const ListOutput& o, unsigned len, bool json, Sink& out)
      : lines_(o, std::is_same_v<Num<R>, u128>),
        ranges_(o.format == ListFormat::ranges),
        json_(json),
        len_(len),
        out_(out) {}
  // The subnets from a to b (the address of the last), in order.
  bool operator()(Num<R> a, Num<R> b) {
    const Num<R> host = low_ones<Num<R>>(kWidth<R> - len_);
    for (;; a += host + 1) {
      if (!started_ && !json_) {
        out_.write(lines_.head());
        out_.write(lines_.open());
      }
      char* const start = out_.reserve(2 * ListLines::kMaxLine);
      char* p = start;
      if (json_) {
        p = copy_text(p, started_ ? R"(,{"first":")" : R"({"first":")");
        p = format_value(p, a);
        p = copy_text(p, R"(","last":")");
        p = format_value(p, a | host);
        p = copy_text(p, R"("})");
      } else {
        p = ranges_ ? lines_.range(p, a, a | host) : lines_.prefix(p, a, len_);
        if (!started_) {
          const std::size_t skip = lines_.skip_first();
          std::memmove(start, start + skip, static_cast<std::size_t>(p - start) - skip);
          p -= skip;
        }
      }
      out_.commit(p);
      started_ = true;
      if (a == b) return true;
    }
  }
  // After the last subnet.
  void finish() {
    if (json_) return;
    if (started_) {
      out_.write(lines_.close());
      out_.write(lines_.tail());
    } else if (lines_.whole()) {
      out_.write(lines_.head());
      out_.write(lines_.tail());
    }
  }

 private:
  ListLines lines_;
  bool ranges_, json_;
  unsigned len_;
  Sink& out_;
  bool started_ = false;
};

// Every aligned block of size step in [first, last] that shares no address with used, in
// order, as runs of consecutive ones: f(a, b) for the blocks from a to b (the address of the
// last), until f returns false. Blocks that a used range covers are stepped over at once.
// Inlined into its caller, so that the writer it feeds stays in registers.
template <class R, class F>
[[gnu::always_inline]] inline void free_runs(Num<R> first, Num<R> last, Num<R> step_less_one,
                                             std::span<const R> used, F&& f) {
  std::size_t at = first_reaching(used, first);
  Num<R> a = first;
  for (;;) {
    const Num<R> end = a + step_less_one;
    while (at < used.size() && used[at].last < a) ++at;
    if (at < used.size() && used[at].first <= end) {
      // The next block after the used range, aligned; none when it reaches the end.
      const Num<R> u = used[at].last;
      if (u >= last) return;
      a = (u | step_less_one) + 1;     // the block after the one that holds u
      if (a == 0 || a > last) return;  // wrapped past the top of the space, or past the net
      continue;
    }
    // Free up to the block before the one where the next used range starts, or to the end.
    const Num<R> b = at < used.size() && used[at].first <= last
                         ? (used[at].first & ~step_less_one) - step_less_one - 1
                         : last & ~step_less_one;
    if (!f(a, b)) return;
    if (b + step_less_one >= last) return;
    a = b + step_less_one + 1;
  }
}

// A count of addresses after "hosts": decimal digits (leading zeros are fine) of a value from 1
// to the family's whole space. The hosts form reads its count more loosely (a sign, white
// space, 32 bits) and keeps doing so; here any other word is refused by name.

// The digits of a count without its leading zeros, as it is written back.
std::string_view count_digits(std::string_view word) noexcept {
  return word.substr(std::min(word.find_first_not_of('0'), word.size()));
}

// The host bits of the smallest block that holds the count: 2^bits >= count.
std::uint8_t read_count(std::string_view word, unsigned width) {
  const auto refuse = [&] { fail(std::string(msg::invalid_count).append(word)); };
  if (word.empty() ||
      !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    refuse();
  }
  const std::string_view digits = count_digits(word);
  if (digits.empty()) refuse();
  // In integers: a count of 2^k takes exactly k bits, one more address k + 1.
  if (digits.size() <= 19) {  // below 10^19, which 64 bits hold
    std::uint64_t v = 0;
    for (const char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
    if (width < 64 && v > std::uint64_t{1} << width) refuse();
    return static_cast<std::uint8_t>(v == 1 ? 0 : 64 - std::countl_zero(v - 1));
  }
  if (width != 128) refuse();
  if (digits == power_of_two_decimal(128)) return 128;
  constexpr u128 kMost = ~u128{0};
  u128 v = 0;
  for (const char c : digits) {
    const auto d = static_cast<unsigned>(c - '0');
    if (v > kMost / 10 || (v == kMost / 10 && d > kMost % 10)) refuse();
    v = v * 10 + d;
  }
  return static_cast<std::uint8_t>(log2_count(v - 2) + 1);
}

// The host bits of the largest aligned block inside [f, l].
template <class N>
unsigned largest_block(N f, N l) noexcept {
  if (f == l) return 0;
  const unsigned p = log2_count(static_cast<N>((f ^ l) - 1));  // the top bit where they differ
  const N below = low_ones<N>(p);
  if ((f & below) == 0 && (l & below) == below) return p + 1;  // all of one block of 2^(p+1)
  // Else the largest block ends at the boundary m of 2^p between them, or starts there.
  const N m = l & ~below;
  return std::max(log2_count(static_cast<N>(m - 1 - f)), log2_count(static_cast<N>(l - m)));
}

// Blocks of 2^bits[i] addresses placed largest first (ties in the order given), each at the
// lowest address aligned to its size in [first, last] that meets neither used nor a block
// placed before it. Returns false when one does not fit, else where each goes, in at.
//
// The free addresses are kept as ranges, in one heap (lowest first) for each size of the
// largest aligned block a range holds, much as a buddy allocator keeps its free blocks by size
// and address. A free aligned block lies in one range, so the lowest place for a block is the
// start, rounded up to the block's size, of the lowest range among the heaps of its size and
// larger; placing it leaves at most two ranges, before and after it. A block costs at most
// width + 1 looks at heap tops and three heap steps, where trying the free places from the
// network's first on (the plain placement, kept in the tests) grew as the square of the
// number of counts.
template <class R>
bool place_blocks(Num<R> first, Num<R> last, std::span<const std::uint8_t> bits,
                  const SortedRanges<R>& used, std::vector<Num<R>>& at) {
  using N = Num<R>;
  constexpr unsigned width = kWidth<R>;
  const auto later = [](const R& x, const R& y) { return x.first > y.first; };
  std::array<std::vector<R>, width + 1> heaps;
  std::array<std::uint64_t, (width + 64) / 64> filled{};  // bit k: heaps[k] holds a range
  const auto add = [&](const R& r) {
    const unsigned k = largest_block(r.first, r.last);
    heaps[k].push_back(r);
    std::push_heap(heaps[k].begin(), heaps[k].end(), later);
    filled[k / 64] |= std::uint64_t{1} << k % 64;
  };
  std::size_t from = first_reaching(used.view(), first);
  subtract(R{first, last}, used.view(), from, add);

  // Largest first, ties in the order given: by bits, counted.
  std::array<std::size_t, width + 2> start{};
  for (const unsigned b : bits) ++start[width - b + 1];
  for (unsigned k = 1; k <= width + 1; ++k) start[k] += start[k - 1];
  std::vector<std::uint32_t> order(bits.size());  // words on a command line: far below 2^32
  for (std::size_t i = 0; i < bits.size(); ++i) {
    order[start[width - bits[i]]++] = static_cast<std::uint32_t>(i);
  }

  at.resize(bits.size());
  for (const std::uint32_t i : order) {
    const unsigned b = bits[i];
    unsigned lowest = width + 1;
    for (unsigned w = b / 64; w < filled.size(); ++w) {
      for (std::uint64_t m = filled[w] & ~low_ones<std::uint64_t>(w == b / 64 ? b % 64 : 0); m != 0;
           m &= m - 1) {
        const unsigned k = 64 * w + static_cast<unsigned>(std::countr_zero(m));
        if (lowest > width || heaps[k].front().first < heaps[lowest].front().first) lowest = k;
      }
    }
    if (lowest > width) return false;
    std::vector<R>& h = heaps[lowest];
    std::pop_heap(h.begin(), h.end(), later);
    const R r = h.back();
    h.pop_back();
    if (h.empty()) filled[lowest / 64] &= ~(std::uint64_t{1} << lowest % 64);
    // The range holds an aligned block of 2^b: neither sum below passes its last address.
    const N size_less_one = low_ones<N>(b);
    const N a = (r.first + size_less_one) & ~size_less_one;
    if (a != r.first) add(R{r.first, a - 1});
    if (r.last - a != size_less_one) add(R{a + size_less_one + 1, r.last});
    at[i] = a;
  }
  return true;
}

template <class R>
int split_family(const SplitRequest& rq, const RunContext& ctx) {
  constexpr unsigned width = kWidth<R>;
  const Family af = rq.network.af;
  const Address address = request_address(rq.network);
  if (rq.network.bits > width) {
    fail(std::string(msg::invalid_prefix_length) + std::to_string(rq.network.bits));
  }
  const auto netlen = static_cast<unsigned>(rq.network.bits);
  const Num<R> host = low_ones<Num<R>>(width - netlen);
  Num<R> first;
  if constexpr (std::is_same_v<Num<R>, u128>) {
    first = address.value & ~host;
  } else {
    first = address.v4_value() & ~host;
  }
  const Num<R> last = first | host;
  const std::string network = prefix_text<R>(first, netlen);
  const bool json = ctx.format == Format::json;
  const ListOutput output =
      read_list_output(rq.format, rq.name, rq.table, rq.bare_hosts, false, json);
  if (rq.length == nullptr && output.format != ListFormat::cidr) {
    fail(std::string(msg::hosts_format));
  }

  // The words first, then the lists, then the output.
  unsigned len = 0;
  if (rq.length != nullptr) {
    const std::string_view w = rq.length;
    const std::string digits(w.starts_with("/") ? w.substr(1) : w);
    const unsigned long l = read_prefix_length(digits.c_str());
    if (l > width) fail(std::string(msg::invalid_prefix_length) + digits);
    len = static_cast<unsigned>(l);
    if (len < netlen) {
      fail("/" + digits + std::string(msg::shorter_than_network) + network);
    }
  }
  std::vector<std::uint8_t> bits(rq.counts.size());
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = read_count(rq.counts[i], width);
  ListSets used_sets;
  const ListForm form = list_form(rq.list);
  for (const auto name : rq.excepts) read_list(name, used_sets, nullptr, form);
  SortedRanges<R> used;
  if constexpr (std::is_same_v<Num<R>, u128>) {
    used = used_sets.v6.take();
  } else {
    used = used_sets.v4.take();
  }

  Sink& out = ctx.out;
  // In JSON, the subnets are written by the subnet writers into the array opened here.
  JsonWriter j;
  j.object().key("family").plain_string(family_name(af));
  j.key("network").plain_string(network).key("subnets").array();
  if (rq.length != nullptr) {
    if (json) out.write(j.text());
    if (output.format == ListFormat::cidr) {
      SubnetWriter<R> write(len, json, output.bare_hosts, out);
      free_runs<R>(first, last, low_ones<Num<R>>(width - len), used.view(), write);
    } else {
      FormatSubnets<R> write(output, len, json, out);
      free_runs<R>(first, last, low_ones<Num<R>>(width - len), used.view(), write);
      write.finish();
    }
    if (json) {
      j.clear();
      j.end_array().end_object().end_line();
      out.write(j.text());
    }
    return 0;
  }

  // Host counts.
  std::vector<Num<R>> placed;
  if (std::any_of(bits.begin(), bits.end(), [&](unsigned b) { return b > width - netlen; }) ||
      !place_blocks<R>(first, last, bits, used, placed)) {
    Total needed;
    for (const unsigned b : bits) needed.add_power_of_two(b);
    u128 free = u128{last - first} + 1;
    for (const R& r : used) {
      const Num<R> f = std::max(r.first, first), l = std::min(r.last, last);
      if (f <= l) free -= u128{l - f} + 1;
    }
    // All of ::/0 is 2^128 addresses, one more than a 128-bit number holds.
    const std::string free_text = width == 128 && netlen == 0 && used.empty()
                                      ? std::string(power_of_two_decimal(128))
                                      : decimal(free);
    const std::string needed_text = decimal(needed);
    fail(std::string(msg::hosts_do_not_fit) + network + ": " + needed_text +
         (needed_text == "1" ? " address needed, " : " addresses needed, ") + free_text + " free");
  }
  // A line: the block, a tab and the count; or the JSON object of them.
  for (std::size_t i = 0; i < bits.size(); ++i) {
    char block[kMaxAddressText + 8];  // the address (which may store a byte past it) and /LEN
    char* p = format_value(block, placed[i]);
    const unsigned plen = width - bits[i];
    if (!(output.bare_hosts && plen == width)) p = write_prefix_length(p, plen);
    const std::string_view text(block, static_cast<std::size_t>(p - block));
    if (json) {
      j.object().key("network").plain_string(text);
      j.key("hosts").number_text(count_digits(rq.counts[i])).end_object();
    } else {
      out.write(text);
      out.write("\t");
      out.write(count_digits(rq.counts[i]));
      out.write("\n");
    }
  }
  if (json) {
    j.end_array().end_object().end_line();
    out.write(j.text());
  }
  return 0;
}

}  // namespace

int split_mode(const SplitRequest& rq, const RunContext& ctx) {
  return rq.network.af == Family::inet ? split_family<Range4>(rq, ctx)
                                       : split_family<Range6>(rq, ctx);
}

}  // namespace maskery
