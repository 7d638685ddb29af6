#include "core/json.hpp"

#include <algorithm>

#include "core/address_text.hpp"
#include "core/untrusted.hpp"

namespace maskery {

void JsonWriter::grow(std::size_t n) {
  const std::size_t size = std::max({std::size_t{256}, 2 * size_, used_ + n});
  auto buf = std::make_unique_for_overwrite<char[]>(size);
  if (used_ != 0) std::memcpy(buf.get(), buf_.get(), used_);
  buf_ = std::move(buf);
  size_ = size;
}

JsonWriter& JsonWriter::string(std::string_view s) {
  // A byte takes six at most (\u00XX) and a sequence no more than its own length: the text
  // is escaped a stretch at a time, so that the room asked for stays near the text's size.
  constexpr std::size_t kStretch = 4096;
  char* p = start(1);
  *p++ = '"';
  used_ = end_of(p);
  while (!s.empty()) {
    const std::size_t take = std::min(s.size(), kStretch);
    p = room(6 * take + 6);
    const std::size_t stop = s.size() - take;
    while (s.size() > stop) {
      const auto c = static_cast<std::uint8_t>(s[0]);
      if (c >= 0x80) {
        const std::size_t n = utf8_sequence(s);
        if (n == 0) {
          p = copy(p, "\xef\xbf\xbd");
          s.remove_prefix(1);
        } else {
          p = copy(p, s.substr(0, n));
          s.remove_prefix(n);
        }
        continue;
      }
      s.remove_prefix(1);
      switch (c) {
        case '"':
          p = copy(p, "\\\"");
          break;
        case '\\':
          p = copy(p, "\\\\");
          break;
        case '\n':
          p = copy(p, "\\n");
          break;
        case '\t':
          p = copy(p, "\\t");
          break;
        case '\r':
          p = copy(p, "\\r");
          break;
        default:
          if (c < 0x20) {
            p = copy(p, "\\u00");
            *p++ = kHexDigits[c >> 4];
            *p++ = kHexDigits[c & 0xf];
          } else {
            *p++ = static_cast<char>(c);
          }
      }
    }
    used_ = end_of(p);
  }
  *room(1) = '"';
  ++used_;
  return *this;
}

}  // namespace maskery
