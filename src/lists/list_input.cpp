#include "lists/list_input.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "core/failure.hpp"
#include "core/input_files.hpp"
#include "core/line_reader.hpp"
#include "core/messages.hpp"
#include "core/untrusted.hpp"
#include "lists/delegated.hpp"
#include "lists/list_line.hpp"
#include "lists/named_sets.hpp"
#include "lists/threads.hpp"

namespace maskery {

void SkippedLines::skip(std::string text) {
  if (++count_ <= kNamed) diag_.report("", Failure(Failure::Form::named, std::move(text)));
}

void SkippedLines::finish() {
  if (count_ > kNamed) {
    diag_.report("", Failure(Failure::Form::named,
                             std::to_string(count_ - kNamed) + std::string(msg::more_bad_lines)));
  }
}

namespace {

// A bad line, its number within its part of the file.
struct BadLine {
  unsigned long line;
  std::string text;  // ": <reason>: <text>"
};

// What one reader of a part of a file found: its items (into a Target: ListSets, or
// ItemList), its lines, and its bad lines (the first only, unless they are skipped).
template <class Target>
struct Part {
  Target sets;
  unsigned long lines = 0;
  std::vector<BadLine> bad;  // at most SkippedLines::kNamed
  unsigned long more_bad = 0;
  std::optional<BadLine> too_long;  // ends the part, skipped or not: its end may never come

  int read_error = 0;  // errno of a failed read
};

void add(ListSets& sets, const Item& item) {
  if (item.kind == Item::Kind::inet) {
    sets.v4.add(item.r4);
    ++sets.items4;
  } else if (item.kind == Item::Kind::inet6) {
    sets.v6.add(item.r6);
    ++sets.items6;
  }
}
void count_lines(ListSets& sets, unsigned long lines) {
  sets.lines += lines;
}
void count_lines(ItemList&, unsigned long) {}
void add(ItemList& list, const Item& item) {
  list.add(item);
}
// An item of a file, read in the form asked for.
template <class Target>
void add(Target& target, const Item& item, const ListForm& form) {
  if (form.unmap && item.kind == Item::Kind::inet6) {
    unmapped(item, [&target](const Item& part) { add(target, part); });
  } else {
    add(target, item);
  }
}

// The byte-order mark some editors put at the start of a file, skipped on its first line.
const char* after_byte_order_mark(const char* p, const char* e) noexcept {
  return e - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0 ? p + 3 : p;
}

// Reads lines into part. Returns at the end, at a read error, or at the first bad line
// unless skip.
template <class Target>
void read_part(LineReader& reader, Part<Target>& part, bool skip, bool file_start,
               const ListForm& form) {
  LineReader::Line line;
  const auto bad = [&](std::string text) {
    if (part.bad.size() < SkippedLines::kNamed) {
      part.bad.push_back({part.lines, std::move(text)});
    } else {
      ++part.more_bad;
    }
    return !skip;
  };
  for (;;) {
    try {
      // Whole lines of the common forms straight from the buffer: each finds its own end,
      // which spared a search for the newline before every line. Any other line, and the
      // last one without a newline, go the general way below.
      const char* b;
      const char* e;
      while (reader.window(b, e)) {
        const char* p = b;
        Item item;
        if (form.delegated) {
          // Every row through its one reader, which finds the fields as it goes.
          while (p != e) {
            const char* nl =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
            if (static_cast<std::size_t>(nl - p) > kMaxLine) break;
            ++part.lines;
            const char* const row =
                file_start && part.lines == 1 ? after_byte_order_mark(p, nl) : p;
            p = nl + 1;
            try {
              item = delegated_row(row, nl, form);
            } catch (const Failure& f) {
              if (bad(f.text())) return;
              continue;
            }
            add(part.sets, item, form);
          }
        }
        while (p != e) {
          const char* nl = quick_item(p, e, true, item);
          // A line too long goes the general way, whatever it holds.
          if (nl == nullptr || static_cast<std::size_t>(nl - p) > kMaxLine) break;
          ++part.lines;
          add(part.sets, item, form);
          p = nl + 1;
        }
        reader.consume(p);
        if (p != e) break;
      }
      if (!reader.next(line)) return;
    } catch (const std::system_error& e) {
      part.read_error = e.code().value();
      return;
    }
    ++part.lines;
    if (file_start && part.lines == 1) skip_byte_order_mark(line);
    // No item is this long, so only a comment in what is kept can make such a line
    // acceptable; without one it is refused as soon as it is known to be too long. It is
    // not a bad line to skip: reading on to its end could last for ever (/dev/zero).
    if (line.cut) {
      const char* const end = line.data + line.size;
      if (std::find_if(static_cast<const char*>(line.data), end, is_comment) == end) {
        part.too_long =
            BadLine{part.lines, std::string(": ")
                                    .append(msg::line_too_long)
                                    .append(": ")
                                    .append(shown(std::string_view(line.data, line.size)))};
        return;
      }
    }
    Item item;
    try {
      item = form.delegated ? delegated_row(line.data, line.data + line.size, form)
                            : read_item(line.data, line.size);
    } catch (const Failure& f) {
      if (bad(f.text())) return;
      continue;
    }
    add(part.sets, item, form);
  }
}

// Where the second half of the rest of a regular file from start on begins: just after the
// first newline at or past its middle, or 0 when the rest is too small to be worth a second
// reader.
off_t second_half(int fd, off_t start, off_t from) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size - start < from) {
    return 0;
  }
  char buf[kMaxLine];
  for (off_t at = start + (st.st_size - start) / 2; at < st.st_size;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n <= 0) return 0;
    if (const void* nl = std::memchr(buf, '\n', static_cast<std::size_t>(n))) {
      return at + (static_cast<const char*>(nl) - buf) + 1;
    }
    at += n;
  }
  return 0;
}

}  // namespace

namespace {

template <class R>
bool is_prefix(const R& r) noexcept {
  const auto host = r.last - r.first;
  return (host & (host + 1)) == 0 && (r.first & host) == 0;
}

}  // namespace

void ItemList::add(const Item& item) {
  if (item.kind == Item::Kind::none) return;
  const auto add_prefixes = [&](const auto& r) {
    prefixes_of(r, [&](auto first, unsigned len) {
      Item one = item;
      const auto host = low_ones<decltype(first)>(kWidth<std::decay_t<decltype(r)>> - len);
      if constexpr (std::is_same_v<decltype(first), u128>) {
        one.r6 = {first, first | host};
      } else {
        one.r4 = {first, first | host};
      }
      add_one(one);
    });
  };
  if (!item.range && item.kind == Item::Kind::inet && !is_prefix(item.r4)) {
    add_prefixes(item.r4);
  } else if (!item.range && item.kind == Item::Kind::inet6 && !is_prefix(item.r6)) {
    add_prefixes(item.r6);
  } else {
    add_one(item);
  }
}

void ItemList::add_one(const Item& item) {
  if (count == kWritten - 1) fail(std::string(msg::too_many_items));  // the numbers are 31 bits
  const std::uint32_t number = count++ | (item.range ? kWritten : 0);
  const std::uint32_t label = labels.number(item.label);
  if (label != 0 && v4_label.size() + v6_label.size() == 0) {
    // The first label: the items before it have none.
    v4_label.append_fill(v4.size(), 0);
    v6_label.append_fill(v6.size(), 0);
  }
  const bool labelled = labels.size() != 0;
  if (item.kind == Item::Kind::inet) {
    v4.push_back(item.r4);
    v4_item.push_back(number);
    if (labelled) v4_label.push_back(label);
  } else {
    v6.push_back(item.r6);
    v6_item.push_back(number);
    if (labelled) v6_label.push_back(label);
  }
}

void ItemList::absorb(ItemList&& other) {
  if (count == 0) {
    *this = std::move(other);
    other = ItemList();
    return;
  }
  if (std::uint64_t{count} + other.count >= kWritten) fail(std::string(msg::too_many_items));
  if (labels.size() != 0 || other.labels.size() != 0) {
    if (labels.size() == 0) {
      v4_label.append_fill(v4.size(), 0);
      v6_label.append_fill(v6.size(), 0);
    }
    // The other list's numbers as this table numbers their texts.
    const auto relabel = [&](const MappedArray<std::uint32_t>& from, std::size_t items,
                             MappedArray<std::uint32_t>& to) {
      if (from.empty()) {
        to.append_fill(items, 0);
        return;
      }
      for (const std::uint32_t n : from) to.push_back(labels.number(other.labels.text(n)));
    };
    relabel(other.v4_label, other.v4.size(), v4_label);
    relabel(other.v6_label, other.v6.size(), v6_label);
  }
  const auto renumber = [this](const MappedArray<std::uint32_t>& from,
                               MappedArray<std::uint32_t>& to) {
    std::uint32_t* at = to.extend(from.size());
    for (const std::uint32_t n : from) *at++ = n + count;  // the flag is untouched
    to.set_end(at);
  };
  v4.append(other.v4.begin(), other.v4.end());
  renumber(other.v4_item, v4_item);
  v6.append(other.v6.begin(), other.v6.end());
  renumber(other.v6_item, v6_item);
  count += other.count;
  other = ItemList();
}

// A regular file of halves_from bytes or more is read by two threads, a half each. With
// second_sets, the second half's items go there rather than to sets. Returns whether it was
// read in halves.
template <class Target>
bool read_file(std::string_view name, Target& sets, SkippedLines* skipped, off_t halves_from,
               const ListForm& form, Target* second_sets = nullptr) {
  if (is_set_word(name)) {
    for_each_set_item(name, [&sets](const Item& item) { add(sets, item); });
    return false;
  }
  InputFile file(name);
  Part<Target> first, second;
  const bool skip = skipped != nullptr;
  // Standard input may be a file that the caller has read part of already.
  const off_t start = std::max<off_t>(::lseek(file.fd(), 0, SEEK_CUR), 0);
  const off_t mid = list_threads() > 1 ? second_half(file.fd(), start, halves_from) : 0;
  if constexpr (std::is_same_v<Target, ItemList>) {
    // Room for the items of the rest of a regular file; in halves, the first half keeps room
    // for the second's too, which it takes over at the end.
    struct stat st;
    if (::fstat(file.fd(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > start) {
      first.sets.expect(static_cast<std::size_t>(st.st_size - start));
      if (mid != 0) second.sets.expect(static_cast<std::size_t>(st.st_size - mid));
    }
  }
  if (mid == 0) {
    LineReader reader(file.fd(), kMaxLine);
    read_part(reader, first, skip, start == 0, form);
  } else {
    LineReader head(file.fd(), kMaxLine, start, static_cast<std::size_t>(mid - start));
    LineReader tail(file.fd(), kMaxLine, mid, std::numeric_limits<std::size_t>::max());
    run_both([&] { read_part(head, first, skip, start == 0, form); },
             [&] { read_part(tail, second, skip, false, form); });
    // Read through to the end, as a filter leaves its input.
    ::lseek(file.fd(), tail.position(), SEEK_SET);
  }
  // The failures in the order of the file.
  const std::string shown_name = shown(name, std::string_view::npos);
  const auto where = [&](unsigned long line, const std::string& text) {
    return shown_name + ":" + std::to_string(line) + text;
  };
  const auto report = [&](const Part<Target>& part, unsigned long lines_before) {
    if (part.read_error != 0) file_failure(name, part.read_error);
    if (skip) {
      for (const auto& b : part.bad) skipped->skip(where(lines_before + b.line, b.text));
      skipped->more(part.more_bad);
    } else if (!part.bad.empty()) {
      fail(where(lines_before + part.bad[0].line, part.bad[0].text));
    }
    if (part.too_long) fail(where(lines_before + part.too_long->line, part.too_long->text));
  };
  report(first, 0);
  report(second, first.lines);
  count_lines(sets, first.lines + second.lines);
  sets.absorb(std::move(first.sets));
  (second_sets != nullptr ? *second_sets : sets).absorb(std::move(second.sets));
  return mid != 0;
}

// Below the size given here, the second thread costs more than it saves (bench/run_merge.sh;
// the measured sizes are in the README's performance section).
void read_list(std::string_view name, ListSets& sets, SkippedLines* skipped, const ListForm& form) {
  read_file(name, sets, skipped, off_t{2} << 20, form);
}

bool read_list_halves(std::string_view name, ListSets& first, ListSets& second,
                      const ListForm& form, SkippedLines* skipped) {
  return read_file(name, first, skipped, off_t{256} << 10, form, &second);
}

// The items in order: the second half's are copied after the first's, into room the first
// half has kept for them.
void read_items(std::string_view name, ItemList& list, const ListForm& form,
                SkippedLines* skipped) {
  read_file(name, list, skipped, off_t{256} << 10, form);
}

}  // namespace maskery
