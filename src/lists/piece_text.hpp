// The text of a piece of a list mode's output, made on a list thread and handed to the sink
// in order (ordered_pipeline.hpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "core/sink.hpp"
#include "lists/mapped_array.hpp"

namespace maskery {

// Text made from a piece of the result, away from the sink, so that two threads can make it.
class TextBuffer {
 public:
  // At least n writable bytes (plus Sink::kSlack) at the end; hand the new end to commit().
  char* reserve(std::size_t n) { return buf_.extend(n + Sink::kSlack); }
  void commit(char* end) noexcept { buf_.set_end(end); }
  void clear() noexcept { buf_.clear_keeping_room(); }
  std::string_view view() const noexcept { return {buf_.data(), buf_.size()}; }
  // Room for n bytes in all, none of it mapped before it is written.
  void room(std::size_t n) { buf_.reserve(n + Sink::kSlack); }

 private:
  MappedArray<char> buf_;
};

}  // namespace maskery
