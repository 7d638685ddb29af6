// The labels of a list's items ("ITEM<TAB>LABEL"), each distinct text kept once: a list
// repeats a few labels over thousands of lines, so what the labels take grows with the
// distinct texts, not with the lines. An item holds its label's number (0: none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace maskery {

// The longest label a line may carry.
inline constexpr std::size_t kMaxLabel = 255;

class LabelTable {
 public:
  // The number of the text, the same for the same text; 0 for the empty text.
  std::uint32_t number(std::string_view text);
  // The text of a number that number() gave (empty for 0).
  std::string_view text(std::uint32_t n) const noexcept {
    return n == 0 ? std::string_view() : std::string_view(texts_[n - 1]);
  }
  std::size_t size() const noexcept { return texts_.size(); }

 private:
  std::deque<std::string> texts_;  // a deque: its strings stay where they are, the map's keys
  std::unordered_map<std::string_view, std::uint32_t> numbers_;
  std::uint32_t last_ = 0;  // lists repeat a label on neighbouring lines: no lookup for those
};

}  // namespace maskery
