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
  } else if (item.kind == Item::Kind::inet6) {
    sets.v6.add(item.r6);
  }
}
void add(ItemList& list, const Item& item) {
  list.add(item);
}

// Reads lines into part. Returns at the end, at a read error, or at the first bad line
// unless skip.
template <class Target>
void read_part(LineReader& reader, Part<Target>& part, bool skip, bool file_start) {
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
        while (p != e) {
          const char* nl = quick_item(p, e, true, item);
          // A line too long goes the general way, whatever it holds.
          if (nl == nullptr || static_cast<std::size_t>(nl - p) > kMaxLine) break;
          ++part.lines;
          add(part.sets, item);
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
      item = read_item(line.data, line.size);
    } catch (const Failure& f) {
      if (bad(f.text())) return;
      continue;
    }
    add(part.sets, item);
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

void ItemList::add(const Item& item) {
  if (item.kind == Item::Kind::none) return;
  if (count == kWritten - 1) fail(std::string(msg::too_many_items));  // the numbers are 31 bits
  const std::uint32_t number = count++ | (item.range ? kWritten : 0);
  if (item.kind == Item::Kind::inet) {
    v4.push_back(item.r4);
    v4_item.push_back(number);
  } else {
    v6.push_back(item.r6);
    v6_item.push_back(number);
  }
}

void ItemList::absorb(ItemList&& other) {
  if (count == 0) {
    *this = std::move(other);
    other = ItemList();
    return;
  }
  if (std::uint64_t{count} + other.count >= kWritten) fail(std::string(msg::too_many_items));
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
               Target* second_sets = nullptr) {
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
    read_part(reader, first, skip, start == 0);
  } else {
    LineReader head(file.fd(), kMaxLine, start, static_cast<std::size_t>(mid - start));
    LineReader tail(file.fd(), kMaxLine, mid, std::numeric_limits<std::size_t>::max());
    run_both([&] { read_part(head, first, skip, start == 0); },
             [&] { read_part(tail, second, skip, false); });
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
  sets.absorb(std::move(first.sets));
  (second_sets != nullptr ? *second_sets : sets).absorb(std::move(second.sets));
  return mid != 0;
}

// Below the size given here, the second thread costs more than it saves (bench/run_merge.sh;
// the measured sizes are in the README's performance section).
void read_list(std::string_view name, ListSets& sets, SkippedLines* skipped) {
  read_file(name, sets, skipped, off_t{2} << 20);
}

bool read_list_halves(std::string_view name, ListSets& first, ListSets& second,
                      SkippedLines* skipped) {
  return read_file(name, first, skipped, off_t{256} << 10, &second);
}

// The items in order: the second half's are copied after the first's, into room the first
// half has kept for them.
void read_items(std::string_view name, ItemList& list, SkippedLines* skipped) {
  read_file(name, list, skipped, off_t{256} << 10);
}

}  // namespace maskery
