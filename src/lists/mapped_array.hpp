// The one growable array of the list engine: an array of plain items (copied as bytes) whose fresh
// memory is mapped ahead of the writes, a stretch at a time (core/prefault.hpp).
//
// Why one: every array the engine fills (the items of a list, its union, the text of a piece,
// the indexes made from a union) would otherwise fault its fresh pages one at a time as they
// are first written, and each such fault costs as much as handling many lines. Only room
// about to be written is mapped, so the memory used stays what is written, give or take
// one stretch; room reserved and never written is never touched.
//
// Growing copies only what is in use into fresh room, mapped at once; an array that is full
// is grown by realloc instead, which moves a large array's pages rather than copies them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "core/prefault.hpp"

namespace maskery {

template <class T>
class MappedArray {
  // Items are moved as bytes: plain ones (a std::pair of numbers is one, though its
  // assignment is not trivial).
  static_assert(std::is_trivially_copy_constructible_v<T> && std::is_trivially_destructible_v<T>);

 public:
  MappedArray() = default;
  // The first room taken, in items, once anything is written: reserved, not touched.
  explicit MappedArray(std::size_t first_room) noexcept : first_room_(first_room) {}
  MappedArray(MappedArray&& other) noexcept { swap(other); }
  MappedArray& operator=(MappedArray&& other) noexcept {
    MappedArray(std::move(other)).swap(*this);
    return *this;
  }
  MappedArray(const MappedArray&) = delete;
  MappedArray& operator=(const MappedArray&) = delete;
  ~MappedArray() { std::free(v_); }

  void push_back(const T& x) {
    if (size_ == mapped_) [[unlikely]]
      map_ahead(1);
    v_[size_++] = x;
  }
  void append(const T* b, const T* e) {
    const auto n = static_cast<std::size_t>(e - b);
    if (n == 0) return;
    std::memcpy(static_cast<void*>(extend(n)), b, n * sizeof(T));
    size_ += n;
  }
  // Room for n more items after the end, mapped: write them there and hand the new end to
  // set_end (fewer, or none, may be written).
  T* extend(std::size_t n) {
    if (mapped_ - size_ < n) [[unlikely]]
      map_ahead(n);
    return v_ + size_;
  }
  void set_end(T* end) noexcept { size_ = static_cast<std::size_t>(end - v_); }
  // n items, their values left as they are (those past the old size unset), mapped.
  void resize_for_overwrite(std::size_t n) {
    if (n > size_) extend(n - size_);
    size_ = n;
  }
  void append_fill(std::size_t n, const T& x) {
    std::fill_n(extend(n), n, x);
    size_ += n;
  }
  // Room for n items in all, reserved: no page of it is touched until written.
  void reserve(std::size_t n) {
    if (n > cap_) grow(n);
  }

  T* data() noexcept { return v_; }
  const T* data() const noexcept { return v_; }
  T* begin() noexcept { return v_; }
  T* end() noexcept { return v_ + size_; }
  const T* begin() const noexcept { return v_; }
  const T* end() const noexcept { return v_ + size_; }
  T& operator[](std::size_t i) noexcept { return v_[i]; }
  const T& operator[](std::size_t i) const noexcept { return v_[i]; }
  T& back() noexcept { return v_[size_ - 1]; }
  const T& back() const noexcept { return v_[size_ - 1]; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return cap_; }
  std::span<const T> view() const noexcept { return {v_, size_}; }
  // Keeps the first n items (n no more than size()); the room stays.
  void shrink(std::size_t n) noexcept { size_ = std::min(size_, n); }
  // Empties the array, keeping its room and what of it is mapped.
  void clear_keeping_room() noexcept { size_ = 0; }
  // Empties the array and gives its memory back.
  void clear() noexcept { MappedArray(first_room_).swap(*this); }

  void swap(MappedArray& other) noexcept {
    std::swap(v_, other.v_);
    std::swap(size_, other.size_);
    std::swap(cap_, other.cap_);
    std::swap(mapped_, other.mapped_);
    std::swap(first_room_, other.first_room_);
  }

 private:
  // At least n items from the end mapped, after the array has grown if they do not fit. Kept
  // out of line: it is seldom called, and inlined it would crowd the callers' loops.
  [[gnu::noinline, gnu::cold]] void map_ahead(std::size_t n) {
    if (cap_ - size_ < n) grow(std::max(size_ + n, 2 * cap_));
    mapped_ = prefault_to(v_, std::max(mapped_, size_), size_ + n, cap_);
  }
  [[gnu::noinline, gnu::cold]] void grow(std::size_t need) {
    const std::size_t cap = std::max({need, first_room_, kLeast});
    T* v;
    if (size_ == cap_) {  // full, or empty: nothing unused to copy
      v = static_cast<T*>(std::realloc(static_cast<void*>(v_), cap * sizeof(T)));
      if (v == nullptr) throw std::bad_alloc();
    } else {
      v = static_cast<T*>(std::malloc(cap * sizeof(T)));
      if (v == nullptr) throw std::bad_alloc();
      prefault(v, size_ * sizeof(T));
      if (size_ > 0) std::memcpy(static_cast<void*>(v), v_, size_ * sizeof(T));
      std::free(v_);
    }
    v_ = v;
    cap_ = cap;
    mapped_ = size_;
  }

  static constexpr std::size_t kLeast = 256;  // items, the least room taken
  T* v_ = nullptr;
  std::size_t size_ = 0, cap_ = 0;
  std::size_t mapped_ = 0;  // items from the start mapped: size_ up to here is ready to write
  std::size_t first_room_ = 0;
};

}  // namespace maskery
