// maskery grep: the lines that hold an address inside a set of networks. One search core,
// LineSearch: the sets, which addresses of a line count (every one, the first, or the one
// that is a field), and how a selected line is written. Three readers hand it their lines,
// through the one handler interface of line_pieces.hpp (clear, line, window, emit): a line at
// a time for --quiet, which stops at the first; a window of whole lines at a time for a pipe
// or a small file; pieces of a large regular file on both threads. Its status is grep's:
// 0 a line selected, 1 none, 2 an error.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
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
#include "lists/lookup.hpp"
#include "lists/text_addresses.hpp"
#include "lists/threads.hpp"
#include "modes/execute.hpp"
#include "modes/grep_sets.hpp"
#include "modes/list_options.hpp"

namespace maskery {

namespace {

// A line of a searched file may be this long; a longer one is an error, found at its limit.
constexpr std::size_t kMaxGrepLine = std::size_t{1} << 20;
// A regular file this large or larger is searched in pieces of kPiece bytes on both threads.
constexpr std::size_t kPiecesFrom = std::size_t{2} << 20;
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Which addresses of a line count.
enum class Pick { every, first, field };

// The newline of the line that holds seen, or e.
inline const char* line_end(const char* seen, const char* e) noexcept {
  if (seen != e && *seen == '\n') return seen;
  const void* nl = std::memchr(seen, '\n', static_cast<std::size_t>(e - seen));
  return nl != nullptr ? static_cast<const char*>(nl) : e;
}

inline bool is_field_blank(char c) noexcept {
  return c == ' ' || c == '\t';
}

// Whether [b, e) is a port: one to five decimal digits.
inline bool is_port(const char* b, const char* e) noexcept {
  return e - b >= 1 && e - b <= 5 && std::all_of(b, e, [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the address a found in the field [b, e) is the whole field: the address alone, an
// IPv4 address and a port, or an IPv6 address in brackets with or without a port.
inline bool is_whole_field(const TextAddress& a, const char* b, const char* e) noexcept {
  if (a.begin == b) return a.end == e || (!a.v6 && *a.end == ':' && is_port(a.end + 1, e));
  return a.v6 && *b == '[' && a.begin == b + 1 && a.end != e && *a.end == ']' &&
         (a.end + 1 == e || (a.end[1] == ':' && is_port(a.end + 2, e)));
}

// The addresses of the line from b on that count, to f in order, up to the line's newline
// before e (or e). Returns that newline, or null when the search stopped before it (f
// returned false, or with kPick first, at the first address): the rest is unread.
template <Pick kPick, class F>
const char* counted_addresses(const char* b, const char* e, unsigned field, F&& f) {
  if constexpr (kPick == Pick::every) {
    return for_each_address_in_line(b, e, f);
  } else if constexpr (kPick == Pick::first) {
    return for_each_address_in_line(b, e, [&f](const TextAddress& a) {
      f(a);
      return false;
    });
  } else {
    // Fields as awk splits them: runs of blanks apart, blanks before the first ignored.
    const char* p = b;
    for (unsigned k = 1;; ++k) {
      while (p != e && is_field_blank(*p)) ++p;
      if (p == e || *p == '\n') return p;
      const char* const start = p;
      while (p != e && *p != '\n' && !is_field_blank(*p)) ++p;
      if (k == field) {
        // The field read alone, as the blanks around it read: only its first address can be
        // the whole of it.
        for_each_address(start, p, [&](const TextAddress& a) {
          if (is_whole_field(a, start, p)) f(a);
          return false;
        });
        return line_end(p, e);
      }
    }
  }
}

// A selected line's number is known where its piece is emitted: the text holds the line, and
// a mark says where the number goes and which line of the piece it is.
struct Mark {
  std::size_t at;
  std::uint64_t line;
};
struct Found {
  const char* begin;
  const char* end;
  std::uint32_t item;
};
// Lines waiting to be answered together: asked one at a time, the questions to the set waited
// on memory one after the other.
struct Batch {
  // --which, JSON: the addresses of a few lines, each line's ending at end.
  struct Line {
    const char* begin;
    const char* nl;
    std::size_t end;
    std::uint64_t number;
  };
  std::vector<TextAddress> addresses;
  std::vector<std::uint32_t> holders;
  std::vector<Line> lines;
  // Plain grep: lines whose counted address is the IPv4 address that starts them.
  struct Bare {
    const char* begin;
    const char* nl;
    std::uint64_t number;
    std::uint32_t v4;
  };
  std::vector<Bare> bare;
};
constexpr std::size_t kBatch = 32;  // addresses

// What a piece of a file (or a window, or a line) gave: the text to write, the lines
// selected, and the number within the piece of a line too long, where the piece stopped.
struct Piece {
  TextBuffer text;
  std::vector<Mark> marks;
  std::vector<Found> found;
  Batch batch;
  unsigned long selected = 0;
  std::uint64_t cut = 0;
};

class LineSearch {
 public:
  LineSearch(const GrepRequest& rq, const RunContext& ctx, SkippedLines* skipped)
      : rq_(rq),
        ctx_(ctx),
        json_(ctx.format == Format::json),
        by_item_(rq.which || json_),
        writes_(!rq.count && !rq.quiet),
        writes_items_(by_item_ && writes_),
        numbered_(writes_ && (json_ || rq.line_number)),
        pick_(rq.first        ? Pick::first
              : rq.field != 0 ? Pick::field
                              : Pick::every) {
    if (by_item_) {
      GivenItems given = items_of(rq.networks, rq.lists, list_form(rq.list), skipped);
      items_ = std::move(given.items);
      if (given.list_ends.size() > 1) {
        list_ends_ = std::move(given.list_ends);
        for (const auto list : rq.lists) {
          max_item_text_ = std::max(max_item_text_, kMaxRangeText + list.size() + 1);
        }
      }
      // The two families' sweeps on the two threads at once.
      for_each_task(2, [this](std::size_t family) {
        if (family == 0) {
          most4_.emplace(std::span<const Range4>(items_.v4));
        } else {
          most6_.emplace(std::span<const Range6>(items_.v6));
        }
      });
    } else {
      Union u = union_of(rq.networks, rq.lists, list_form(rq.list), skipped);
      v4_ = IndexedRanges4(std::move(u.v4));
      v6_ = std::move(u.v6);
    }
    constexpr std::array<std::array<StepFn, 3>, 2> steps{{
        {&LineSearch::plain_step<Pick::every>, &LineSearch::plain_step<Pick::first>,
         &LineSearch::plain_step<Pick::field>},
        {&LineSearch::item_step<Pick::every>, &LineSearch::item_step<Pick::first>,
         &LineSearch::item_step<Pick::field>},
    }};
    constexpr std::array<std::array<WindowFn, 3>, 2> windows{{
        {&LineSearch::window_as<false, Pick::every>, &LineSearch::window_as<false, Pick::first>,
         &LineSearch::window_as<false, Pick::field>},
        {&LineSearch::window_as<true, Pick::every>, &LineSearch::window_as<true, Pick::first>,
         &LineSearch::window_as<true, Pick::field>},
    }};
    step_ = steps[by_item_][static_cast<std::size_t>(pick_)];
    window_ = windows[by_item_][static_cast<std::size_t>(pick_)];
  }

  // The file about to be searched, and whether its name is written before its lines.
  void start_file(std::string_view name, bool named) {
    name_ = name;
    prefix_ = named ? std::string(name) + ":" : std::string();
    // Lines selected one after another stand together in the text, each with its newline:
    // where nothing is written between them, they are copied as one.
    runs_ = prefix_.empty() && writes_ && !numbered_;
    selected_ = 0;
  }
  unsigned long selected() const noexcept { return selected_; }
  std::string_view name() const noexcept { return name_; }

  [[noreturn]] void too_long(std::uint64_t number) const {
    fail(shown(name_, std::string_view::npos) + ":" + std::to_string(number) + ": " +
         std::string(msg::line_too_long));
  }

  // The handler of line_pieces.hpp. clear, line and window run on both threads, each with a
  // piece of its own, and change nothing else; emit runs on one thread at a time.
  void clear(Piece& p) const {
    p.text.clear();
    // Room for the lines of a whole piece, at once: grown step by step, each copy went to
    // new pages.
    if (writes_) p.text.room(kPiece + kPiece / 8);
    p.marks.clear();
    p.selected = 0;
    p.cut = 0;
  }
  bool line(Piece& p, std::uint64_t number, const LineReader::Line& line) const {
    if (line.cut) {
      p.cut = number;
      return false;
    }
    (this->*step_)(p, line.data, line.data + line.size, number);
    answer_waiting(p);
    return true;
  }
  // Whole lines, each ending in a newline, after number lines; returns how many.
  std::size_t window(Piece& p, std::uint64_t number, const char* b, const char* e) const {
    return (this->*window_)(p, number, b, e);
  }
  void emit(Piece& p, std::uint64_t before) {
    selected_ += p.selected;
    Sink& out = ctx_.out;
    const std::string_view text = p.text.view();
    std::size_t at = 0;
    for (const Mark& m : p.marks) {
      out.write(text.substr(at, m.at - at));
      char* to = out.reserve(24);
      to = std::to_chars(to, to + 24, before + m.line).ptr;
      if (!json_) *to++ = ':';
      out.commit(to);
      at = m.at;
    }
    out.write(text.substr(at));
    if (p.cut != 0) too_long(before + p.cut);
  }

 private:
  using StepFn = const char* (LineSearch::*)(Piece&, const char*, const char*, std::uint64_t) const;
  using WindowFn = std::size_t (LineSearch::*)(Piece&, std::uint64_t, const char*,
                                               const char*) const;

  template <bool kByItem, Pick kPick>
  [[gnu::flatten]] std::size_t window_as(Piece& p, std::uint64_t number, const char* b,
                                         const char* e) const {
    std::size_t lines = 0;
    for (const char* line = b; line != e; ++lines) {
      const char* nl = kByItem ? item_step<kPick>(p, line, e, number + lines + 1)
                               : plain_step<kPick>(p, line, e, number + lines + 1);
      line = nl + 1;
    }
    answer_waiting(p);
    return lines;
  }

  // One line of plain grep (whether it holds an address inside, not which item): the line
  // from line on, up to its newline before e (or e), which it returns.
  template <Pick kPick>
  const char* plain_step(Piece& p, const char* line, const char* e, std::uint64_t number) const {
    bool any = false, in = false;
    const char* seen = line;  // the end of the last address
    std::uint32_t waiting = 0;
    bool waits = false;
    const char* nl = counted_addresses<kPick>(line, e, field_(), [&](const TextAddress& a) {
      any = true;
      seen = a.end;
      // An IPv4 address that starts the line and is all it counts (a list; with --first, most
      // logs) waits to be answered with the next few lines', which lets the set's answers
      // overlap.
      if (!a.v6 && a.begin == line && (kPick != Pick::every || (a.end != e && *a.end == '\n'))) {
        waits = true;
        waiting = a.v4;
        return false;
      }
      in = inside(a);
      // Without --invert a line is selected at its first match; with it, rejected there.
      return !in;
    });
    if (nl == nullptr) nl = line_end(seen, e);
    if (waits) {
      p.batch.bare.push_back({line, nl, number, waiting});
      if (p.batch.bare.size() == kBatch) answer_bare(p);
    } else if (rq_.invert ? any && !in : in) {
      // After the lines before it that wait.
      if (!p.batch.bare.empty()) answer_bare(p);
      take(p, line, nl, number);
    }
    return nl;
  }

  // One line of --which or JSON: its counted addresses gathered, to be answered with the next
  // few lines'.
  template <Pick kPick>
  const char* item_step(Piece& p, const char* line, const char* e, std::uint64_t number) const {
    Batch& batch = p.batch;
    const NarrowestItem<Range4>& four = *most4_;
    const char* seen = line;
    const char* nl = counted_addresses<kPick>(line, e, field_(), [&](const TextAddress& a) {
      // Asked for now, the index has come by the time the batch is answered.
      if (!a.v6 || a.mapped) four.prefetch_index(a.v4);
      if (a.v6) most6_->prefetch_segment(a.value6);
      batch.addresses.push_back(a);
      seen = a.end;
      return true;
    });
    if (nl == nullptr) nl = line_end(seen, e);
    const std::size_t n = batch.addresses.size();
    if (n != (batch.lines.empty() ? 0 : batch.lines.back().end)) {
      batch.lines.push_back({line, nl, n, number});
      if (n >= kBatch) answer_items(p);
    }
    return nl;
  }

  void answer_waiting(Piece& p) const {
    if (by_item_) {
      answer_items(p);
    } else {
      answer_bare(p);
    }
  }

  void answer_bare(Piece& p) const {
    Batch& batch = p.batch;
    if (!runs_) {
      for (const Batch::Bare& x : batch.bare) {
        if (v4_.holds(x.v4) != rq_.invert) take(p, x.begin, x.nl, x.number);
      }
    } else {
      const char* run = nullptr;
      const char* run_nl = nullptr;  // the newline of its last line
      for (const Batch::Bare& x : batch.bare) {
        if (v4_.holds(x.v4) == rq_.invert) continue;
        ++p.selected;
        if (run == nullptr || x.begin != run_nl + 1) {
          if (run != nullptr) append_line(p, run, run_nl, 0);
          run = x.begin;
        }
        run_nl = x.nl;
      }
      if (run != nullptr) append_line(p, run, run_nl, 0);
    }
    batch.bare.clear();
  }

  void answer_items(Piece& p) const {
    Batch& batch = p.batch;
    batch.holders.clear();
    for (const TextAddress& a : batch.addresses) {
      const std::uint32_t h = holder(a);
      batch.holders.push_back(h);
      if (h != kNone && writes_items_) prefetch_item(h);
    }
    std::size_t k = 0;
    for (const Batch::Line& line : batch.lines) {
      p.found.clear();
      for (; k < line.end; ++k) {
        const std::uint32_t h = batch.holders[k];
        if (h != kNone) p.found.push_back({batch.addresses[k].begin, batch.addresses[k].end, h});
      }
      if (rq_.invert ? p.found.empty() : !p.found.empty()) {
        take(p, line.begin, line.nl, line.number);
      }
    }
    batch.addresses.clear();
    batch.lines.clear();
  }

  // A selected line [b, e), its matches (by item) in p.found: counted, and written as the
  // form asks.
  void take(Piece& p, const char* b, const char* e, std::uint64_t number) const {
    ++p.selected;
    if (!writes_) return;
    if (json_) {
      append_json(p, b, e, number);
    } else if (rq_.which) {
      for (const Found& f : p.found) append_which(p, f, number);
    } else {
      append_line(p, b, e, number);
    }
  }

  // Where the line's number goes, once it is known.
  void mark(Piece& p, std::uint64_t number) const {
    if (numbered_) p.marks.push_back({p.text.view().size(), number});
  }
  void append_prefix(Piece& p, std::uint64_t number) const {
    if (!prefix_.empty()) {
      char* to = p.text.reserve(prefix_.size());
      p.text.commit(std::copy(prefix_.begin(), prefix_.end(), to));
    }
    mark(p, number);
  }

  // A selected line (or a run of them): the prefix, the text [b, e), a newline.
  void append_line(Piece& p, const char* b, const char* e, std::uint64_t number) const {
    append_prefix(p, number);
    const auto n = static_cast<std::size_t>(e - b);
    char* to = p.text.reserve(n + 1);
    std::memcpy(to, b, n);
    to[n] = '\n';
    p.text.commit(to + n + 1);
  }

  // A line of --which: the prefix, the address as it stands, a tab, the item, and a tab and
  // its label when it has one.
  void append_which(Piece& p, const Found& f, std::uint64_t number) const {
    append_prefix(p, number);
    const auto n = static_cast<std::size_t>(f.end - f.begin);
    char* to = p.text.reserve(n + max_item_text_ + kMaxLabel + 3);
    to = std::copy(f.begin, f.end, to);
    *to++ = '\t';
    to = write_item(to, f.item);
    if (const std::string_view label = label_of(f.item); !label.empty()) {
      *to++ = '\t';
      to = std::copy(label.begin(), label.end(), to);
    }
    *to++ = '\n';
    p.text.commit(to);
  }

  // One JSON line. The line's number is placed where the piece is written out (mark), so
  // the object is written in two parts around it: up to "line": and the rest.
  void append_json(Piece& p, const char* b, const char* e, std::uint64_t number) const {
    JsonWriter j;
    j.object().key("file").string(name_).key("line");
    const std::size_t at = j.text().size();
    j.number_text("").key("text").string(std::string_view(b, static_cast<std::size_t>(e - b)));
    j.key("matches").array();
    for (const Found& f : p.found) {
      char buf[kMaxRangeText];
      j.object().key("address").string(
          std::string_view(f.begin, static_cast<std::size_t>(f.end - f.begin)));
      j.key("item").string(std::string_view(buf, write_range(buf, f.item)));
      if (const std::string_view label = label_of(f.item); !label.empty()) {
        j.key("label").string(label);
      }
      j.end_object();
    }
    j.end_array().end_object().end_line();
    const std::string_view s = j.text();
    char* to = p.text.reserve(s.size());
    std::memcpy(to, s.data(), at);
    p.text.commit(to + at);
    mark(p, number);
    to = p.text.reserve(s.size() - at);
    std::memcpy(to, s.data() + at, s.size() - at);
    p.text.commit(to + s.size() - at);
  }

  // The item's label, or nothing.
  std::string_view label_of(std::uint32_t k) const noexcept {
    const std::uint32_t i = k & ~kSix;
    return k & kSix ? items_.label6(i) : items_.label4(i);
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
    return size4 < size6 || (size4 == size6 && number_of(four) < number_of(six | kSix))
               ? four
               : six | kSix;
  }
  // The item's number among the items of both families, in the order given.
  std::uint32_t number_of(std::uint32_t k) const noexcept {
    const std::uint32_t i = k & ~kSix;
    return (k & kSix ? items_.v6_item[i] : items_.v4_item[i]) & ~ItemList::kWritten;
  }

  bool inside(const TextAddress& a) const {
    if (a.v6 && find_range(v6_.view(), a.value6) != nullptr) return true;
    return (!a.v6 || a.mapped) && v4_.holds(a.v4);
  }

  // The item is written once its line has been read to the end: asked for now, it has come
  // from memory by then.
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

  // The item as given, at out: ADDRESS/LEN (host bits cleared) for an address or prefix item,
  // FIRST-LAST for a range. Returns the end.
  char* write_range(char* out, std::uint32_t k) const noexcept {
    const std::uint32_t i = k & ~kSix;
    return k & kSix
               ? write_range_text(out, items_.v6[i], (items_.v6_item[i] & ItemList::kWritten) != 0)
               : write_range_text(out, items_.v4[i], (items_.v4_item[i] & ItemList::kWritten) != 0);
  }
  // The item as --which names it: with more than one list, LIST:ITEM, as a file's name stands
  // before its line.
  char* write_item(char* out, std::uint32_t k) const noexcept {
    if (!list_ends_.empty()) {
      const auto list = static_cast<std::size_t>(
          std::upper_bound(list_ends_.begin(), list_ends_.end(), number_of(k)) -
          list_ends_.begin());
      const std::string_view name = rq_.lists[list];
      out = std::copy(name.begin(), name.end(), out);
      *out++ = ':';
    }
    return write_range(out, k);
  }

  unsigned field_() const noexcept { return rq_.field; }

  const GrepRequest& rq_;
  const RunContext& ctx_;
  const bool json_, by_item_;
  const bool writes_;        // selected lines are written (not only counted)
  const bool writes_items_;  // each item found is written
  const bool numbered_;      // each written line's number is written
  const Pick pick_;
  std::size_t max_item_text_ = kMaxRangeText;  // with the name of its list
  StepFn step_;
  WindowFn window_;
  IndexedRanges4 v4_;
  SortedRanges<Range6> v6_;
  ItemList items_;
  std::vector<std::uint32_t> list_ends_;  // with more than one list: where each one's items end
  std::optional<NarrowestItem<Range4>> most4_;
  std::optional<NarrowestItem<Range6>> most6_;
  // The file being searched.
  std::string_view name_;
  std::string prefix_;
  bool runs_ = false;
  unsigned long selected_ = 0;
};

// The readers. Each hands the lines of one file to the search and writes what it made, in
// order; each returns the lines selected.

// A line at a time, for --quiet: it stops at the first line selected.
unsigned long read_lines(LineSearch& s, int fd) {
  LineReader reader(fd, kMaxGrepLine);
  LineReader::Line line;
  Piece p;
  std::uint64_t number = 0;
  while (next_line(reader, line, s.name())) {
    s.clear(p);
    if (!s.line(p, ++number, line)) s.too_long(number);
    if (p.selected != 0) return p.selected;
  }
  return 0;
}

// A pipe or a small file, on this thread, as a large file's pieces are read: a window of
// whole lines at a time where the reader holds one, else a line (the last one, or one too
// long).
unsigned long read_windows(LineSearch& s, int fd) {
  LineReader reader(fd, kMaxGrepLine);
  Piece p;
  std::uint64_t number = 0;
  try {
    for (;;) {
      s.clear(p);
      const char *b, *e;
      // A window no longer than a line may be holds no line too long.
      if (reader.window(b, e) && static_cast<std::size_t>(e - b) <= kMaxGrepLine) {
        const std::uint64_t before = number;
        number += s.window(p, before, b, e);
        s.emit(p, 0);
        reader.consume(e);
        continue;
      }
      LineReader::Line line;
      if (!reader.next(line)) return s.selected();
      s.line(p, ++number, line);
      s.emit(p, 0);
    }
  } catch (const std::system_error& x) {
    file_failure(s.name(), x.code().value());
  }
}

// A large regular file in pieces on both threads.
unsigned long read_pieces(LineSearch& s, int fd, off_t start, off_t size) {
  try {
    for_each_line_piece<Piece>(fd, start, size, kPiece, kMaxGrepLine, s);
  } catch (const std::system_error& e) {
    file_failure(s.name(), e.code().value());
  }
  return s.selected();
}

unsigned long search_file(LineSearch& s, const GrepRequest& rq, std::string_view name, bool named) {
  InputFile in(name);
  s.start_file(name, named);
  if (rq.quiet) return read_lines(s, in.fd());
  struct stat st;
  const off_t start = ::lseek(in.fd(), 0, SEEK_CUR);
  if (start >= 0 && ::fstat(in.fd(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size - start >= static_cast<off_t>(kPiecesFrom)) {
    return read_pieces(s, in.fd(), start, st.st_size);
  }
  return read_windows(s, in.fd());
}

}  // namespace

int grep_mode(const GrepRequest& rq, const RunContext& ctx) {
  keep_freed_memory();
  SkippedLines skipped(ctx.diag);
  LineSearch s(rq, ctx, rq.skip_bad ? &skipped : nullptr);
  skipped.finish();
  const bool named = rq.names == GrepRequest::Names::always ||
                     (rq.names == GrepRequest::Names::if_several && rq.files.size() > 1);
  unsigned long total = 0;
  for (const auto name : rq.files) {
    const unsigned long n = search_file(s, rq, name, named);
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

}  // namespace maskery
