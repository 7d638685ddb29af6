// What diff, count and compare share: a list read into the unions of both families with
// what it held, and an aligned text table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lists/list_compare.hpp"
#include "lists/list_input.hpp"

namespace maskery {

// One list (a file, standard input or a named set), as unions.
struct ListUnion {
  SortedRanges<Range4> v4;
  SortedRanges<Range6> v6;
  std::uint64_t lines = 0, items4 = 0, items6 = 0;
};

inline ListUnion read_union(std::string_view name, SkippedLines* skip) {
  ListSets sets;
  read_list(name, sets, skip);
  ListUnion u;
  u.v4 = sets.v4.take();
  u.v6 = sets.v6.take();
  u.lines = sets.lines;
  u.items4 = sets.items4;
  u.items6 = sets.items6;
  return u;
}

// Rows of cells written in columns two spaces apart, each as wide as its widest cell: text
// cells to the left, numbers to the right, and no space at the end of a line.
class TextTable {
 public:
  TextTable(std::vector<std::string> head, std::vector<bool> numeric)
      : numeric_(std::move(numeric)) {
    rows_.push_back(std::move(head));
  }
  void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  std::string text() const {
    std::vector<std::size_t> width(numeric_.size(), 0);
    for (const auto& r : rows_) {
      for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
    }
    std::string s;
    for (const auto& r : rows_) {
      std::string line;
      for (std::size_t c = 0; c < r.size(); ++c) {
        if (c != 0) line.append("  ");
        const std::size_t pad = width[c] - r[c].size();
        if (numeric_[c]) line.append(pad, ' ');
        line.append(r[c]);
        if (!numeric_[c]) line.append(pad, ' ');
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      s.append(line).push_back('\n');
    }
    return s;
  }

 private:
  std::vector<std::vector<std::string>> rows_;
  std::vector<bool> numeric_;
};

inline std::string decimal(std::uint64_t v) {
  return std::to_string(v);
}
inline std::string decimal(const AddressCount& c) {
  return c.decimal();
}

}  // namespace maskery
