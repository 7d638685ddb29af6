// maskery class [ITEM]...: what each address, prefix or range is, by the rule of address_class.hpp.
// One line an item, fields apart by tabs:
//   ITEM  CLASS  BLOCK  NAME  global|not-global  [ROWS]  [CARRIED  ITS-CLASS  global|not-global]
// BLOCK and NAME are the deciding row's, or "-" where no row (or no single row) decides; an
// item of class mixed has ROWS, the blocks of the rows that decide its addresses
// (comma-separated, "-" for none); an item that carries an IPv4 address ends with it, its
// class and its reach. With no ITEM, items are read one a line from standard input (blank
// lines and comments skipped, as in lists); a bad line there is named on standard error and
// passed over, and the status is 1.
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/address_class.hpp"
#include "core/failure.hpp"
#include "core/input_files.hpp"
#include "core/json.hpp"
#include "core/line_reader.hpp"
#include "core/messages.hpp"
#include "core/untrusted.hpp"
#include "lists/list_input.hpp"
#include "lists/list_line.hpp"
#include "modes/execute.hpp"

namespace maskery {

namespace {

constexpr std::string_view reach_text(bool global) noexcept {
  return global ? "global" : "not-global";
}

// The text of a range: an address, a prefix, or FIRST-LAST.
template <class R>
char* put_range(char* out, const R& r) noexcept {
  if (r.first == r.last) return format_value(out, r.first);
  const auto size_less_one = r.last - r.first;
  const bool prefix = (size_less_one & (size_less_one + 1)) == 0 && (r.first & size_less_one) == 0;
  return write_range_text(out, r, !prefix);
}

char* put(char* out, std::string_view s) noexcept {
  std::memcpy(out, s.data(), s.size());
  return out + s.size();
}

struct Answer {
  ClassOf c;
  ClassOf carried;  // the class of what c carries, when it carries
};

Answer answer(const Item& item) {
  Answer a;
  if (item.kind == Item::Kind::inet) {
    a.c = classify(Family::inet, item.r4.first, item.r4.last);
  } else {
    a.c = classify(Family::inet6, item.r6.first, item.r6.last);
  }
  if (a.c.carried.present) a.carried = classify(Family::inet, a.c.carried.first, a.c.carried.last);
  return a;
}

// Room for one line past the item: the rows of a mixed item are the longest part.
constexpr std::size_t kLineRoom = 3072;

void write_text(Sink& out, std::string_view item, const Answer& a) {
  char* o = out.reserve(item.size() + kLineRoom);
  o = put(o, item);
  *o++ = '\t';
  o = put(o, a.c.name);
  *o++ = '\t';
  o = put(o, a.c.row != nullptr ? a.c.row->block : "-");
  *o++ = '\t';
  o = put(o, a.c.row != nullptr ? a.c.row->name : "-");
  *o++ = '\t';
  o = put(o, reach_text(a.c.global));
  if (a.c.mixed) {
    *o++ = '\t';
    if (a.c.rows == 0) *o++ = '-';
    const auto rows = registry_rows();
    bool first = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if ((a.c.rows >> i & 1) == 0) continue;
      if (!first) *o++ = ',';
      first = false;
      o = put(o, rows[i].block);
    }
  }
  if (a.c.carried.present) {
    *o++ = '\t';
    o = put_range(o, Range4{a.c.carried.first, a.c.carried.last});
    *o++ = '\t';
    o = put(o, a.carried.name);
    *o++ = '\t';
    o = put(o, reach_text(a.carried.global));
  }
  *o++ = '\n';
  out.commit(o);
}

void string_or_null(JsonWriter& j, const RegistryRow* row, std::string_view RegistryRow::*field) {
  if (row == nullptr) {
    j.null();
  } else {
    j.string(row->*field);
  }
}

// A flag of the registry: yes, no, or not applicable (null).
void json_flag(JsonWriter& j, Flag f) {
  if (f == Flag::yes || f == Flag::no) {
    j.boolean(f == Flag::yes);
  } else {
    j.null();
  }
}

void write_json(Sink& out, std::string_view item, const Answer& a) {
  JsonWriter j;
  j.object().key("item").string(item).key("class").plain_string(a.c.name);
  j.key("block");
  string_or_null(j, a.c.row, &RegistryRow::block);
  j.key("name");
  string_or_null(j, a.c.row, &RegistryRow::name);
  j.key("global").boolean(a.c.global).key("flags");
  if (a.c.row == nullptr) {
    j.null();
  } else {
    j.object();
    for (std::size_t i = 0; i < 5; ++i) json_flag(j.key(kFlagKeys[i]), a.c.row->flags[i]);
    j.end_object();
  }
  if (a.c.mixed) {
    j.key("rows").array();
    const auto rows = registry_rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if ((a.c.rows >> i & 1) == 0) continue;
      j.object().key("block").string(rows[i].block).key("name").string(rows[i].name).end_object();
    }
    j.end_array();
  }
  if (a.c.carried.present) {
    char buf[kMaxRangeText + Sink::kSlack];
    const char* e = put_range(buf, Range4{a.c.carried.first, a.c.carried.last});
    j.key("embedded").object();
    j.key("address").plain_string(std::string_view(buf, static_cast<std::size_t>(e - buf)));
    j.key("class").plain_string(a.carried.name).key("global").boolean(a.carried.global);
    j.end_object();
  }
  j.end_object().end_line();
  out.write(j.text());
}

void write_answer(const RunContext& ctx, std::string_view item_text, const Item& item) {
  const Answer a = answer(item);
  if (ctx.format == Format::json) {
    write_json(ctx.out, item_text, a);
  } else {
    write_text(ctx.out, item_text, a);
  }
}

// The item's own text on a list line: up to a comment, without the blanks around it.
std::string_view item_text(const char* b, const char* e) noexcept {
  for (const char* p = b; p != e; ++p) {
    if (is_comment(*p)) {
      e = p;
      break;
    }
  }
  while (b != e && is_blank(*b)) ++b;
  while (e != b && is_blank(e[-1])) --e;
  return {b, static_cast<std::size_t>(e - b)};
}

// Returns whether every line was blank, a comment or an item; a bad line is named through
// skipped and passed over, as a filter goes on.
bool class_of_lines(const RunContext& ctx, SkippedLines& skipped) {
  LineReader reader(STDIN_FILENO, kMaxLine);
  unsigned long number = 0;
  bool good = true;
  const auto bad = [&](const std::string& text) {
    good = false;
    skipped.skip("-:" + std::to_string(number) + text);
  };
  LineReader::Line line;
  for (;;) {
    // Whole lines of the common forms straight from the buffer, as lists are read.
    const char* b;
    const char* e;
    while (reader.window(b, e)) {
      const char* p = b;
      Item item;
      while (p != e) {
        const char* nl = quick_item(p, e, true, item);
        if (nl == nullptr || static_cast<std::size_t>(nl - p) > kMaxLine) break;
        ++number;
        write_answer(ctx, {p, static_cast<std::size_t>(nl - p)}, item);
        p = nl + 1;
      }
      reader.consume(p);
      if (p != e) break;
    }
    if (!reader.next(line)) return good;
    ++number;
    if (number == 1) skip_byte_order_mark(line);
    if (line.cut) {
      // Not a bad line to pass over: its end may never come (/dev/zero), so the input ends
      // here, with its message, after the answers before it.
      skipped.finish();
      fail("-:" + std::to_string(number) + ": " + std::string(msg::line_too_long) + ": " +
           shown(std::string_view(line.data, line.size)));
    }
    Item item;
    try {
      item = read_item(line.data, line.size);
    } catch (const Failure& f) {
      bad(f.text());
      continue;
    }
    if (item.kind != Item::Kind::none) {
      write_answer(ctx, item_text(line.data, line.data + line.size), item);
    }
  }
}

}  // namespace

int class_mode(const ClassRequest& request, const RunContext& ctx) {
  if (request.items.empty()) {
    SkippedLines skipped(ctx.diag);
    bool good = true;
    try {
      good = class_of_lines(ctx, skipped);
    } catch (const std::system_error& e) {
      file_failure("-", e.code().value());
    }
    skipped.finish();
    return good ? 0 : 1;
  }
  // Every word checked before anything is written.
  std::vector<Item> items;
  items.reserve(request.items.size());
  for (const auto word : request.items) items.push_back(parse_word(word));
  for (std::size_t i = 0; i < items.size(); ++i) write_answer(ctx, request.items[i], items[i]);
  return 0;
}

}  // namespace maskery
