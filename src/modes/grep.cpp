// maskery grep [--invert] [--count] [--quiet] [--which] NETWORKS|--in LIST... [FILE]...: the
// lines that hold an address inside a set of networks. maskery contains NETWORKS ITEM...:
// whether items lie inside them, as an exit status. Both build the set with the list
// engine; their statuses are grep's: 0 yes, 1 no, 2 an error.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/address_text.hpp"
#include "core/failure.hpp"
#include "core/input_files.hpp"
#include "core/json.hpp"
#include "core/line_reader.hpp"
#include "core/prefault.hpp"
#include "core/untrusted.hpp"
#include "lists/line_pieces.hpp"
#include "lists/list_input.hpp"
#include "lists/lookup.hpp"
#include "lists/named_sets.hpp"
#include "lists/text_addresses.hpp"
#include "lists/threads.hpp"
#include "modes/execute.hpp"
#include "modes/list_options.hpp"

namespace maskery {

namespace {

// A line of a searched file may be this long; a longer one is an error, found at its limit.
constexpr std::size_t kMaxGrepLine = std::size_t{1} << 20;
// A regular file this large or larger is searched in pieces of kPiece bytes on both threads.
constexpr std::size_t kPiecesFrom = std::size_t{2} << 20;
constexpr std::size_t kPiece = std::size_t{1} << 20;

// The items of a NETWORKS word: comma-separated, either family.
template <class F>
void word_items(std::string_view networks, F&& f) {
  for (;;) {
    const std::size_t comma = networks.find(',');
    const std::string_view piece = networks.substr(0, comma);
    if (is_set_word(piece)) {
      for_each_set_item(piece, f);
    } else {
      f(parse_word(piece));
    }
    if (comma == std::string_view::npos) return;
    networks.remove_prefix(comma + 1);
  }
}

// The union of the networks, for the questions that need no item: is an address inside.
struct Union {
  SortedRanges<Range4> v4;
  SortedRanges<Range6> v6;
};

Union union_of(std::string_view networks, const std::vector<std::string_view>& lists,
               const ListForm& form = {}) {
  ListSets sets, second;
  if (!networks.empty() || lists.empty()) {
    word_items(networks, [&](const Item& item) {
      if (item.kind == Item::Kind::inet) sets.v4.add(item.r4);
      if (item.kind == Item::Kind::inet6) sets.v6.add(item.r6);
    });
  }
  bool halves = false;
  for (const auto name : lists) halves |= read_list_halves(name, sets, second, form);
  if (!halves) return {sets.v4.take(), sets.v6.take()};
  // Each of the four sets sorted on one thread, the two threads at once; then each family's
  // two unions joined.
  SortedRanges<Range4> a4, b4;
  SortedRanges<Range6> a6, b6;
  constexpr std::size_t serial = std::numeric_limits<std::size_t>::max();
  for_each_task(4, [&](std::size_t task) {
    if (task == 0) a4 = sets.v4.take(RangeSet<Range4>::kPiece, serial);
    if (task == 1) b4 = second.v4.take(RangeSet<Range4>::kPiece, serial);
    if (task == 2) a6 = sets.v6.take(RangeSet<Range6>::kPiece, serial);
    if (task == 3) b6 = second.v6.take(RangeSet<Range6>::kPiece, serial);
  });
  return {unite(a4.view(), b4.view()), unite(a6.view(), b6.view())};
}

// The items themselves, for the question which item holds an address.
ItemList items_of(std::string_view networks, const std::vector<std::string_view>& lists,
                  const ListForm& form) {
  ItemList list;
  if (!networks.empty() || lists.empty()) {
    word_items(networks, [&](const Item& item) { list.add(item); });
  }
  for (const auto name : lists) read_items(name, list, form);
  return list;
}

class Searcher {
 public:
  Searcher(const GrepRequest& rq, const RunContext& ctx)
      : rq_(rq),
        ctx_(ctx),
        json_(ctx.format == Format::json),
        by_item_(rq.which || json_),
        writes_items_(by_item_ && !rq.count && !rq.quiet) {
    const ListForm form = list_form(rq.list);
    if (by_item_) {
      items_ = items_of(rq.networks, rq.lists, form);
      // The two families' sweeps on the two threads at once.
      for_each_task(2, [this](std::size_t family) {
        if (family == 0) {
          most4_.emplace(std::span<const Range4>(items_.v4));
        } else {
          most6_.emplace(std::span<const Range6>(items_.v6));
        }
      });
    } else {
      Union u = union_of(rq.networks, rq.lists, form);
      v4_ = IndexedRanges4(std::move(u.v4));
      v6_ = std::move(u.v6);
    }
  }

  // Searches one file; returns the lines selected. With quiet, stops at the first.
  unsigned long file(std::string_view name, bool named) {
    InputFile in(name);
    const std::string prefix = named ? std::string(name) + ":" : std::string();
    // A large regular file is searched in pieces on both threads (on one core, one after the
    // other: its windows of whole lines beat a line at a time, bench/run_grep.sh); a pipe or a
    // small file a window at a time on this thread; the forms
    // that stop at once or number every line they write, a line at a time.
    if (!rq_.quiet && !json_) {
      struct stat st;
      const off_t start = ::lseek(in.fd(), 0, SEEK_CUR);
      if (start >= 0 && ::fstat(in.fd(), &st) == 0 && S_ISREG(st.st_mode) &&
          st.st_size - start >= static_cast<off_t>(kPiecesFrom)) {
        return pieces(in.fd(), start, st.st_size, name, prefix);
      }
      return windows(in.fd(), name, prefix);
    }
    LineReader reader(in.fd(), kMaxGrepLine);
    LineReader::Line line;
    unsigned long number = 0, selected = 0;
    while (next_line(reader, line, name)) {
      ++number;
      if (line.cut) too_long(name, number);
      if (!select(line.data, line.data + line.size, found_)) continue;
      ++selected;
      if (rq_.quiet) return selected;
      if (rq_.count) continue;
      write(name, prefix, number, std::string_view(line.data, line.size));
    }
    return selected;
  }

 private:
  struct Found {
    const char* begin;
    const char* end;
    std::uint32_t item;
  };

  [[noreturn]] static void too_long(std::string_view name, std::uint64_t number) {
    fail(shown(name, std::string_view::npos) + ":" + std::to_string(number) + ": " +
         std::string(msg::line_too_long));
  }

  // --which asks for the item of every address of every line. Asked one at a time, the
  // questions waited on memory one after the other: the addresses of a few lines are gathered
  // first, the index of each asked for from memory as it is found, then all answered.
  struct Batch {
    struct Line {
      const char* begin;
      const char* nl;
      std::size_t end;  // its addresses end here in addresses
    };
    std::vector<TextAddress> addresses;
    std::vector<std::uint32_t> holders;
    std::vector<Line> lines;
    // Plain grep: lines that are one IPv4 address each.
    struct Bare {
      const char* begin;
      const char* nl;
      std::uint32_t v4;
    };
    std::vector<Bare> bare;
  };
  static constexpr std::size_t kBatch = 32;  // addresses
  // The results of one piece of a file searched in pieces: the text to write, the lines
  // selected, and the number within the piece of a line too long, where the piece stopped.
  struct PieceResults {
    TextBuffer text;
    std::vector<Found> found;
    Batch batch;
    unsigned long selected = 0;
    std::uint64_t cut = 0;
  };
  struct PieceHandler {
    const Searcher& s;
    std::string_view name;
    const std::string& prefix;
    unsigned long selected = 0;

    void clear(PieceResults& p) {
      p.text.clear();
      // Room for the lines of a whole piece, at once: grown step by step, each copy went to
      // new pages.
      p.text.room(kPiece + kPiece / 8);
      p.selected = 0;
      p.cut = 0;
    }
    bool line(PieceResults& p, std::uint64_t number, const LineReader::Line& line) {
      if (line.cut) {
        p.cut = number;
        return false;
      }
      if (s.select(line.data, line.data + line.size, p.found)) {
        take(p, line.data, line.data + line.size);
      }
      return true;
    }
    // Whole lines, each found with its addresses in one pass (a search for its end first
    // went over every line twice).
    std::size_t window(PieceResults& p, std::uint64_t, const char* b, const char* e) {
      if (s.by_item_) return window_by_item(p, b, e);
      // A window that starts with lines of one IPv4 address each (a list of them) has those
      // taken apart, their addresses asked about a few at a time, which lets the set's answers
      // overlap (bench/run_grep.sh, the bare list); the rest of it, and every other
      // window, a line at a time. (Trying each line as such first read a log's lines twice.)
      std::size_t lines = 0;
      for (const char* line = bare_lines(p, b, e, lines); line != e; ++lines) {
        const char* nl = nullptr;
        if (s.select_in_line(line, e, p.found, nl)) take(p, line, nl);
        line = nl + 1;
      }
      return lines;
    }
    // The lines from line on that are one IPv4 address each, counted in lines: each waits with
    // the next few, and their addresses are asked about together. Returns the first line that
    // is not one. Kept out of line: inlined, it kept the reader of lines from being inlined in
    // the loop above, which slowed the search of a log.
    [[gnu::noinline]] const char* bare_lines(PieceResults& p, const char* line, const char* e,
                                             std::size_t& lines) {
      Batch& batch = p.batch;
      for (; line != e; ++lines) {
        std::uint32_t v;
        const char* end;
        if ((text_addresses::cls(*line) & text_addresses::kDigit) == 0 ||
            (end = text_addresses::ipv4_at(line, e, v)) == nullptr || *end != '\n') {
          break;
        }
        batch.bare.push_back({line, end, v});
        if (batch.bare.size() == kBatch) answer_bare(p);
        line = end + 1;
      }
      answer_bare(p);
      return line;
    }
    void answer_bare(PieceResults& p) {
      Batch& batch = p.batch;
      if (!prefix.empty() || s.rq_.count) {
        for (const Batch::Bare& x : batch.bare) {
          if (s.v4_.holds(x.v4) != s.rq_.invert) take(p, x.begin, x.nl);
        }
      } else {
        // Lines selected one after another stand together in the text, each with its
        // newline: they are copied as one, as if one line up to the last newline.
        const char* run = nullptr;
        const char* run_nl = nullptr;  // the newline of its last line
        for (const Batch::Bare& x : batch.bare) {
          if (s.v4_.holds(x.v4) == s.rq_.invert) continue;
          ++p.selected;
          if (run == nullptr || x.begin != run_nl + 1) {
            if (run != nullptr) append(p.text, prefix, run, run_nl);
            run = x.begin;
          }
          run_nl = x.nl;
        }
        if (run != nullptr) append(p.text, prefix, run, run_nl);
      }
      batch.bare.clear();
    }
    // The same for --which: the lines' addresses gathered, and answered a batch at once.
    std::size_t window_by_item(PieceResults& p, const char* b, const char* e) {
      Batch& batch = p.batch;
      const NarrowestItem<Range4>& four = *s.most4_;
      std::size_t lines = 0;
      for (const char* line = b; line != e; ++lines) {
        const char* nl = for_each_address_in_line(line, e, [&](const TextAddress& a) {
          // Asked for now, the index has come by the time the batch is answered.
          if (!a.v6 || a.mapped) four.prefetch_index(a.v4);
          if (a.v6) s.most6_->prefetch_segment(a.value6);
          batch.addresses.push_back(a);
          return true;
        });
        const std::size_t n = batch.addresses.size();
        if (n != (batch.lines.empty() ? 0 : batch.lines.back().end)) {
          batch.lines.push_back({line, nl, n});
          if (n >= kBatch) answer(p);
        }
        line = nl + 1;
      }
      answer(p);
      return lines;
    }
    void answer(PieceResults& p) {
      Batch& batch = p.batch;
      batch.holders.clear();
      for (const TextAddress& a : batch.addresses) {
        const std::uint32_t h = s.holder(a);
        batch.holders.push_back(h);
        if (h != kNone && s.writes_items_) s.prefetch_item(h);
      }
      std::size_t k = 0;
      for (const Batch::Line& line : batch.lines) {
        p.found.clear();
        for (; k < line.end; ++k) {
          const std::uint32_t h = batch.holders[k];
          if (h != kNone) p.found.push_back({batch.addresses[k].begin, batch.addresses[k].end, h});
        }
        if (s.rq_.invert ? p.found.empty() : !p.found.empty()) take(p, line.begin, line.nl);
      }
      batch.addresses.clear();
      batch.lines.clear();
    }
    // A selected line [b, e), its matches in p.found: counted, and written as the form asks.
    void take(PieceResults& p, const char* b, const char* e) {
      ++p.selected;
      if (s.rq_.count) return;
      if (s.rq_.which) {
        for (const Found& f : p.found) s.append_which(p.text, prefix, f);
      } else {
        append(p.text, prefix, b, e);
      }
    }
    void emit(PieceResults& p, std::uint64_t before) {
      selected += p.selected;
      s.ctx_.out.write(p.text.view());
      if (p.cut != 0) too_long(name, before + p.cut);
    }
  };

  // A pipe or a small file, on this thread, as a large file's pieces are read: a window of
  // whole lines at a time where the reader holds one, else a line (the last one, or one too
  // long): through a pipe, faster than a line at a time on a list of addresses, a log and
  // --which (bench/run_grep.sh).
  unsigned long windows(int fd, std::string_view name, const std::string& prefix) {
    LineReader reader(fd, kMaxGrepLine);
    PieceHandler h{*this, name, prefix};
    PieceResults p;
    std::uint64_t number = 0;
    try {
      for (;;) {
        h.clear(p);
        const char *b, *e;
        // A window no longer than a line may be holds no line too long.
        if (reader.window(b, e) && static_cast<std::size_t>(e - b) <= kMaxGrepLine) {
          number += h.window(p, number, b, e);
          reader.consume(e);
        } else {
          LineReader::Line line;
          if (!reader.next(line)) return h.selected;
          h.line(p, ++number, line);
        }
        h.emit(p, 0);
      }
    } catch (const std::system_error& x) {
      file_failure(name, x.code().value());
    }
  }

  unsigned long pieces(int fd, off_t start, off_t size, std::string_view name,
                       const std::string& prefix) {
    PieceHandler h{*this, name, prefix};
    try {
      for_each_line_piece<PieceResults>(fd, start, size, kPiece, kMaxGrepLine, h);
    } catch (const std::system_error& e) {
      file_failure(name, e.code().value());
    }
    return h.selected;
  }

  // Which item holds the address: kNone, or its place among its family's items, with kSix
  // set for an IPv6 item.
  static constexpr std::uint32_t kNone = NarrowestItem<Range4>::kNone;
  static constexpr std::uint32_t kSix = std::uint32_t{1} << 31;
  std::uint32_t holder(const TextAddress& a) const {
    const std::uint32_t six = a.v6 ? most6_->find(a.value6) : kNone;
    const std::uint32_t four = !a.v6 || a.mapped ? most4_->find(a.v4) : kNone;
    if (six == kNone) return four;
    if (four == kNone) return six | kSix;
    // A mapped address inside an IPv6 item and an IPv4 one: the fewer addresses, then the
    // first given.
    const Range4& r4 = items_.v4[four];
    const Range6& r6 = items_.v6[six];
    const u128 size4 = r4.last - r4.first, size6 = r6.last - r6.first;
    const std::uint32_t n4 = items_.v4_item[four] & ~ItemList::kWritten;
    const std::uint32_t n6 = items_.v6_item[six] & ~ItemList::kWritten;
    return size4 < size6 || (size4 == size6 && n4 < n6) ? four : six | kSix;
  }

  bool inside(const TextAddress& a) const {
    if (a.v6 && find_range(v6_.view(), a.value6) != nullptr) return true;
    return (!a.v6 || a.mapped) && v4_.holds(a.v4);
  }

  // Whether the line is selected; the matches (for --which and JSON) are kept in found.
  bool select(const char* b, const char* e, std::vector<Found>& found) const {
    const char* nl;
    return by_item_ ? select_from<false, true>(b, e, found, nl)
                    : select_from<false, false>(b, e, found, nl);
  }
  // The same for the line that starts at b and ends at the first newline before e; nl is set
  // to that newline.
  bool select_in_line(const char* b, const char* e, std::vector<Found>& found,
                      const char*& nl) const {
    return by_item_ ? select_from<true, true>(b, e, found, nl)
                    : select_from<true, false>(b, e, found, nl);
  }
  // With kByItem (--which, JSON) every match and its item is wanted, not only whether there is
  // one: two loops, so that each is as lean as its form allows.
  template <bool kInWindow, bool kByItem>
  bool select_from(const char* b, const char* e, std::vector<Found>& found, const char*& nl) const {
    bool any = false, in = false;
    found.clear();
    const char* seen = b;  // the end of the last address
    const auto each = [&](const TextAddress& a) {
      any = true;
      seen = a.end;
      if constexpr (kByItem) {
        const std::uint32_t h = holder(a);
        if (h != kNone) {
          in = true;
          found.push_back({a.begin, a.end, h});
          if (writes_items_) prefetch_item(h);
        }
      } else if (inside(a)) {
        in = true;
      }
      // Without --invert a line is selected at its first match; with it, rejected there.
      return kByItem || !in;
    };
    if constexpr (kInWindow) {
      nl = for_each_address_in_line(b, e, each);
      // Stopped at a match: the rest of the line is unread. In a list of addresses it is
      // nothing, and the newline is the next byte.
      if (nl == nullptr) {
        nl = seen != e && *seen == '\n' ? seen
                                        : static_cast<const char*>(std::memchr(
                                              seen, '\n', static_cast<std::size_t>(e - seen)));
      }
    } else {
      for_each_address(b, e, each);
    }
    return rq_.invert ? any && !in : in;
  }

  void write(std::string_view name, const std::string& prefix, unsigned long number,
             std::string_view text) {
    Sink& out = ctx_.out;
    if (json_) {
      JsonWriter j;
      j.object().key("file").string(name).key("line").number(number).key("text").string(text);
      j.key("matches").array();
      for (const Found& f : found_) {
        char buf[kMaxRangeText];
        j.object().key("address").string(
            std::string_view(f.begin, static_cast<std::size_t>(f.end - f.begin)));
        j.key("item").string(std::string_view(buf, write_item(buf, f.item)));
        if (const std::string_view label = label_of(f.item); !label.empty()) {
          j.key("label").string(label);
        }
        j.end_object();
      }
      j.end_array().end_object().end_line();
      out.write(j.text());
      return;
    }
    if (rq_.which) {
      which_.clear();
      for (const auto& f : found_) append_which(which_, prefix, f);
      out.write(which_.view());
      return;
    }
    out.write(prefix);
    out.write(text);
    out.write("\n");
  }

  // The item is written once its line has been read to the end: asked for now, it has come
  // from memory by then (on a busy machine, waiting for it showed in --which's time).
  void prefetch_item(std::uint32_t k) const noexcept {
    const std::uint32_t i = k & ~kSix;
    if (k & kSix) {
      __builtin_prefetch(&items_.v6[i]);
      __builtin_prefetch(&items_.v6_item[i]);
    } else {
      __builtin_prefetch(&items_.v4[i]);
      __builtin_prefetch(&items_.v4_item[i]);
    }
  }

  // The item as --which names it, at out: ADDRESS/LEN (host bits cleared) for an address or
  // prefix item, FIRST-LAST for a range. Returns the end.
  char* write_item(char* out, std::uint32_t k) const noexcept {
    const std::uint32_t i = k & ~kSix;
    return k & kSix
               ? write_range_text(out, items_.v6[i], (items_.v6_item[i] & ItemList::kWritten) != 0)
               : write_range_text(out, items_.v4[i], (items_.v4_item[i] & ItemList::kWritten) != 0);
  }

  // The item's label, or nothing.
  std::string_view label_of(std::uint32_t k) const noexcept {
    const std::uint32_t i = k & ~kSix;
    return k & kSix ? items_.label6(i) : items_.label4(i);
  }

  // A line of --which: the address as it stands, a tab, the item, and a tab and its label
  // when it has one.
  void append_which(TextBuffer& t, const std::string& prefix, const Found& f) const {
    const auto n = static_cast<std::size_t>(f.end - f.begin);
    char* to = t.reserve(prefix.size() + n + kMaxRangeText + kMaxLabel + 3);
    to = std::copy(prefix.begin(), prefix.end(), to);
    to = std::copy(f.begin, f.end, to);
    *to++ = '\t';
    to = write_item(to, f.item);
    if (const std::string_view label = label_of(f.item); !label.empty()) {
      *to++ = '\t';
      to = std::copy(label.begin(), label.end(), to);
    }
    *to++ = '\n';
    t.commit(to);
  }
  // A selected line: the prefix, the line [b, e), a newline.
  static void append(TextBuffer& t, const std::string& prefix, const char* b, const char* e) {
    const auto n = static_cast<std::size_t>(e - b);
    char* to = t.reserve(prefix.size() + n + 1);
    to = std::copy(prefix.begin(), prefix.end(), to);
    std::memcpy(to, b, n);
    to[n] = '\n';
    t.commit(to + n + 1);
  }

  const GrepRequest& rq_;
  const RunContext& ctx_;
  bool json_, by_item_;
  bool writes_items_;  // each item found is written (not only counted)
  IndexedRanges4 v4_;
  SortedRanges<Range6> v6_;
  ItemList items_;
  std::optional<NarrowestItem<Range4>> most4_;
  std::optional<NarrowestItem<Range6>> most6_;
  std::vector<Found> found_;
  TextBuffer which_;  // the --which lines of a line, written at once
};

}  // namespace

int grep_mode(const GrepRequest& rq, const RunContext& ctx) {
  // Freed memory kept for the next arrays: the set is made of several in turn.
  keep_freed_memory();
  Searcher s(rq, ctx);
  const bool named = rq.files.size() > 1;
  unsigned long total = 0;
  for (const auto name : rq.files) {
    const unsigned long n = s.file(name, named);
    total += n;
    if (rq.quiet && n > 0) break;
    if (rq.count && !rq.quiet) {
      if (ctx.format == Format::json) {
        JsonWriter j;
        j.object().key("file").string(name).key("count").number(n).end_object().end_line();
        ctx.out.write(j.text());
      } else {
        ctx.out.write((named ? std::string(name) + ":" : std::string()) + std::to_string(n) + "\n");
      }
    }
  }
  ctx.out.flush();
  return total > 0 ? 0 : 1;
}

namespace {

// Whether the union holds every address of the item as grep matches an address: an IPv6
// address inside ::ffff:0:0/96 is held by an IPv4 network that holds the address it carries,
// as well as by an IPv6 one that holds it.
bool holds_item(const Union& set, const Item& item) {
  if (item.kind == Item::Kind::inet) return covers(set.v4.view(), item.r4);
  constexpr Range6 mapped{u128{0xffff} << 32, (u128{0xffff} << 32) | 0xffffffffu};
  bool held = true;
  std::size_t at = 0;
  subtract(item.r6, set.v6.view(), at, [&](const Range6& rest) {
    held = held && rest.first >= mapped.first && rest.last <= mapped.last &&
           covers(set.v4.view(), Range4{static_cast<std::uint32_t>(rest.first),
                                        static_cast<std::uint32_t>(rest.last)});
  });
  return held;
}

}  // namespace

int contains_mode(const ContainsRequest& rq, const RunContext& ctx) {
  const Union set = union_of(rq.networks, {});
  std::vector<std::string_view> outside;
  for (const auto word : rq.items) {
    const Item item = parse_word(word);
    if (!holds_item(set, item)) outside.push_back(word);
  }
  if (ctx.format == Format::json) {
    JsonWriter j;
    j.object().key("contains").boolean(outside.empty()).key("outside").array();
    for (const auto word : outside) j.string(word);
    j.end_array().end_object().end_line();
    ctx.out.write(j.text());
  }
  ctx.out.flush();
  return outside.empty() ? 0 : 1;
}

}  // namespace maskery
