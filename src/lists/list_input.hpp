// Reading lists: files (or standard input, "-") of list lines into the sets of both
// families. A bad line or a failed read is a Failure "FILE:LINE: <reason>: <text>" or
// "FILE: <reason>", naming the first in the order of the file, unless bad lines are to be
// skipped. File names and line text in messages are shown escaped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/diagnostics.hpp"
#include "lists/labels.hpp"
#include "lists/list_form.hpp"
#include "lists/list_line.hpp"
#include "lists/mapped_array.hpp"
#include "lists/range_set.hpp"

namespace maskery {

struct ListSets {
  RangeSet<Range4> v4;
  RangeSet<Range6> v6;
  // What was read into them: lines, and items of each family (a named set's prefixes).
  std::uint64_t lines = 0, items4 = 0, items6 = 0;
  void absorb(ListSets&& other) {
    v4.absorb(std::move(other.v4));
    v6.absorb(std::move(other.v6));
    lines += other.lines;
    items4 += other.items4;
    items6 += other.items6;
  }
};

// The items of lists one by one, for a mode that needs them apart (which item holds an
// address): each family's ranges in the order given, and for each its number among the items
// of both, with kWritten set when it was written FIRST-LAST. Twelve bytes an IPv4 item. Once
// an item has a label, every item has a label number (0: none), and each distinct text is
// kept once; a list without labels keeps no numbers. An item added that is neither a prefix
// nor written FIRST-LAST (a delegated row of any count, a part of an unmapped item) is added
// as its prefixes, an item each.
struct ItemList {
  static constexpr std::uint32_t kWritten = std::uint32_t{1} << 31;
  MappedArray<Range4> v4;
  MappedArray<std::uint32_t> v4_item;
  MappedArray<Range6> v6;
  MappedArray<std::uint32_t> v6_item;
  std::uint32_t count = 0;  // items of both families
  LabelTable labels;
  MappedArray<std::uint32_t> v4_label;  // empty, or one for each item of v4
  MappedArray<std::uint32_t> v6_label;

  void add(const Item& item);
  std::string_view label4(std::size_t i) const noexcept {
    return v4_label.empty() ? std::string_view() : labels.text(v4_label[i]);
  }
  std::string_view label6(std::size_t i) const noexcept {
    return v6_label.empty() ? std::string_view() : labels.text(v6_label[i]);
  }
  // Room for the items of either family of a list of this many bytes, had its lines 16 bytes
  // (most have more): reserved, not touched, it spares the copies of growing step by step.
  void expect(std::size_t bytes) {
    const std::size_t n = std::min<std::size_t>(bytes / 16, std::size_t{1} << 24);
    v4.reserve(n);
    v4_item.reserve(n);
    // IPv6 lines are longer: a third as many.
    v6.reserve(n / 3);
    v6_item.reserve(n / 3);
  }
  // The items of other after these, numbered on from them.
  void absorb(ItemList&& other);

 private:
  void add_one(const Item& item);
};

// Bad lines to skip rather than fail on: each is named through diag, the first kNamed of a
// run, and finish() gives the count of the rest.
class SkippedLines {
 public:
  static constexpr std::size_t kNamed = 100;
  explicit SkippedLines(Diagnostics& diag) : diag_(diag) {}
  void skip(std::string text);                        // "FILE:LINE: <reason>: <text>"
  void more(std::size_t n) noexcept { count_ += n; }  // bad lines past those a part names
  void finish();

 private:
  Diagnostics& diag_;
  std::size_t count_ = 0;
};

// Adds the items of the list in the file to sets. A large regular file is read by the two
// list threads, a half each: parsing is what takes the time. Standard input is read from its
// position on and left at its end, as a filter leaves it. With skipped, a bad line is
// handed to it and the reading goes on.
// The form says how the lines are read (list lines or delegated statistics) and whether
// mapped items become IPv4 (see list_form.hpp); it leaves a named set as it is.
void read_list(std::string_view name, ListSets& sets, SkippedLines* skipped = nullptr,
               const ListForm& form = {});

// The same for a list of which only the union is wanted (grep's networks), read in halves from
// 256 KiB on: the second half's items go to second, so that each of the two sets can be sorted
// on a thread of its own and their unions joined (unite), rather than one set sorting them
// all. (A merge also writes its
// result, which the second thread shares: its lists are read in halves from 2 MiB.) Returns
// whether it was read in halves.
bool read_list_halves(std::string_view name, ListSets& first, ListSets& second,
                      const ListForm& form = {}, SkippedLines* skipped = nullptr);

}  // namespace maskery

namespace maskery {

// The same for a list whose items are kept one by one.
void read_items(std::string_view name, ItemList& list, const ListForm& form = {},
                SkippedLines* skipped = nullptr);

}  // namespace maskery
