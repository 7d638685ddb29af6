// JSON for the writers: one writer that puts the quotes, colons and commas, so that a caller
// names keys and values and never spells JSON punctuation itself; strings escaped so that any
// word (any bytes) makes valid JSON.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace maskery {

// Writes JSON values into a buffer of its own, compactly (no spaces), as the program's every
// JSON line is written; the caller hands text() to the sink. Each value after the first in
// an object or array is preceded by a comma; a value after key() is that member's. Keys are
// the program's own names, written as they stand. A long array may be left open for
// elements written straight to the sink by a fast path of their own (a listing, merge's
// prefixes, split's subnets): the caller writes the text so far, clear()s it, and closes
// the array and the object here after the elements.
//
// Each call stores its bytes at once into room made beforehand, rather than appending to a
// std::string piece by piece: batch writes a report a request, and the appends showed
// (callgrind on `--json batch` of bench/gen_requests.py's requests).
class JsonWriter {
 public:
  JsonWriter& object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }

  JsonWriter& key(std::string_view name) {
    char* p = start(name.size() + 3);
    *p++ = '"';
    p = copy(p, name);
    *p++ = '"';
    *p++ = ':';
    used_ = end_of(p);
    after_key_ = true;
    return *this;
  }

  // A string of any bytes. Quotes, backslashes and control characters are escaped; valid
  // UTF-8 passes through; every byte that is not part of valid UTF-8 becomes U+FFFD, since
  // JSON text must be UTF-8 and a word may hold any bytes.
  JsonWriter& string(std::string_view s);

  // A string the program made of letters, digits and punctuation that JSON never escapes
  // (an address, a hex number, a class name): written as it stands, without the scan.
  JsonWriter& plain_string(std::string_view s) {
    char* p = start(s.size() + 2);
    *p++ = '"';
    p = copy(p, s);
    *p++ = '"';
    used_ = end_of(p);
    return *this;
  }
  JsonWriter& number(std::uint64_t n) {
    char* p = start(20);
    used_ = end_of(std::to_chars(p, p + 20, n).ptr);
    return *this;
  }
  // A number already written as JSON number text (a decimal of a double, a big count).
  JsonWriter& number_text(std::string_view digits) {
    used_ = end_of(copy(start(digits.size()), digits));
    return *this;
  }
  JsonWriter& boolean(bool b) { return number_text(b ? "true" : "false"); }
  JsonWriter& null() { return number_text("null"); }
  // The end of a line of output: each value at the top stands on a line of its own.
  JsonWriter& end_line() {
    *room(1) = '\n';
    ++used_;
    return *this;
  }

  // What has been written since the last clear().
  std::string_view text() const noexcept { return {buf_.get(), used_}; }
  // Forgets the text written so far (once the caller has written it), keeping the place in
  // the values that are open.
  void clear() noexcept { used_ = 0; }

 private:
  // Room for n bytes more.
  char* room(std::size_t n) {
    if (size_ - used_ < n) [[unlikely]]
      grow(n);
    return buf_.get() + used_;
  }
  void grow(std::size_t n);
  std::size_t end_of(const char* p) const noexcept {
    return static_cast<std::size_t>(p - buf_.get());
  }
  static char* copy(char* p, std::string_view s) noexcept {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
  }

  // Room for a value or key of n bytes, after the comma it needs if it is not the first of
  // its object or array (written here).
  char* start(std::size_t n) {
    char* p = room(n + 1);
    if (after_key_) {
      after_key_ = false;
      return p;
    }
    if (depth_ == 0) return p;  // values at the top stand on lines of their own
    const std::uint32_t bit = std::uint32_t{1} << depth_;
    if (members_ & bit) *p++ = ',';
    members_ |= bit;
    return p;
  }
  JsonWriter& open(char c) {
    char* p = start(1);
    *p++ = c;
    used_ = end_of(p);
    ++depth_;
    members_ &= ~(std::uint32_t{1} << depth_);
    return *this;
  }
  JsonWriter& close(char c) {
    --depth_;
    *room(1) = c;
    ++used_;
    return *this;
  }

  std::unique_ptr<char[]> buf_;
  std::size_t used_ = 0;
  std::size_t size_ = 0;
  std::uint32_t members_ = 0;  // bit d: the open value at depth d has a member already
  unsigned depth_ = 0;         // values open; the program's JSON nests three deep at most
  bool after_key_ = false;
};

}  // namespace maskery
