/*
 * Numbers each distinct label text from 1, first checking the last number given, then the map,
 * else storing the new text.
 */
#include "lists/labels.hpp"

namespace maskery {

std::uint32_t LabelTable::number(std::string_view t) {
  if (t.empty()) return 0;
  if (last_ != 0 && text(last_) == t) return last_;
  const auto found = numbers_.find(t);
  if (found != numbers_.end()) return last_ = found->second;
  texts_.emplace_back(t);
  // The n-th text stored gets n, which is why text(n) reads texts_[n - 1].
  last_ = static_cast<std::uint32_t>(texts_.size());
  numbers_.emplace(std::string_view(texts_.back()), last_);
  return last_;
}

}  // namespace maskery
