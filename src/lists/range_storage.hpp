// How a RangeSet stores its items: internal to the set (range_set.cpp and the files of its
// drain), not for the modes.
//
// An item is held packed (Packing) in a bucket chosen by the top bits of its first address;
// a bucket is a list of blocks (Block) of 2 KiB at most, its last one open, written through
// a BucketTail; blocks are carved from slabs (Slabs) and freed with them, all at once.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/prefault.hpp"
#include "lists/ranges.hpp"

namespace maskery::storage {

// How a set holds an item, within its bucket (the top bits of its first address, which
// the set knows). IPv4: as it is. IPv6: in 16 bytes rather than 32, which is half the memory
// to fill and to move: the first address less its top 12 bits (those of the bucket), and
// below it, in 12 bits, a code: last - first when that is below 2048, or else 2048 plus the
// number of host bits of a prefix. A range that is neither (a wide one) does not fit, and the
// set keeps it apart, as it is. As a number (key) the held form orders items of one bucket
// by their first address.
struct Packed6 {
  std::uint64_t hi, lo;
};

template <class R>
struct Packing;
template <>
struct Packing<Range4> {
  using Held = Range4;
  // Buckets by the top 8 bits: with 12, the blocks being filled would be more pages than the
  // processor keeps addresses for, and adding would wait on the page tables.
  static constexpr unsigned kBucketBits = 8;
  static std::size_t bucket(std::uint32_t first) noexcept { return first >> (32 - kBucketBits); }
  static bool fits(const Range4&) noexcept { return true; }
  static Range4 pack(const Range4& r) noexcept { return r; }
  static Range4 unpack(const Range4& h, std::size_t) noexcept { return h; }
  static std::uint32_t key(const Range4& h) noexcept { return h.first; }
  // The lowest address of items whose key is no lower than key, in the bucket.
  static std::uint32_t address(std::uint32_t key, std::size_t) noexcept { return key; }
  // The lowest address of the bucket.
  static std::uint32_t floor(std::size_t bucket) noexcept {
    return static_cast<std::uint32_t>(bucket << (32 - kBucketBits));
  }
};
template <>
struct Packing<Range6> {
  using Held = Packed6;
  // IPv6 lists gather in fewer top bits; the held form leaves out the bucket's, and puts
  // the code in their place.
  static constexpr unsigned kBucketBits = 12;
  static constexpr unsigned kCodeBits = kBucketBits;
  static constexpr std::uint64_t kSpans = 2048;  // codes from here on: prefixes
  static std::size_t bucket(u128 first) noexcept {
    return static_cast<std::size_t>(first >> (128 - kBucketBits));
  }
  // The number of host bits of a prefix whose last - first is span (2^k - 1): its width,
  // which needs no population count (a library call on plain x86-64).
  static unsigned host_bits(u128 span) noexcept {
    const auto hi = static_cast<std::uint64_t>(span >> 64);
    return hi != 0 ? 64 + static_cast<unsigned>(std::bit_width(hi))
                   : static_cast<unsigned>(std::bit_width(static_cast<std::uint64_t>(span)));
  }
  static bool fits(const Range6& r) noexcept {
    const u128 span = r.last - r.first;
    // Short; or 2^k - 1 (span + 1 wraps to 0 for the whole space) with first aligned.
    return span < kSpans || ((span & (span + 1)) == 0 && (r.first & span) == 0);
  }
  static Packed6 pack(const Range6& r) noexcept {
    const u128 span = r.last - r.first;
    const std::uint64_t code =
        span < kSpans ? static_cast<std::uint64_t>(span) : kSpans | host_bits(span);
    const u128 x = r.first << kCodeBits | code;
    return {static_cast<std::uint64_t>(x >> 64), static_cast<std::uint64_t>(x)};
  }
  static u128 key(const Packed6& h) noexcept { return u128{h.hi} << 64 | h.lo; }
  static u128 address(u128 key, std::size_t bucket) noexcept {
    return u128{bucket} << (128 - kBucketBits) | key >> kCodeBits;
  }
  static u128 floor(std::size_t bucket) noexcept { return address(0, bucket); }
  static Range6 unpack(const Packed6& h, std::size_t bucket) noexcept {
    const u128 f = address(key(h), bucket);
    const std::uint64_t code = h.lo & (kSpans * 2 - 1);
    if (code < kSpans) return {f, f + code};
    return {f, f | low_ones<u128>(static_cast<unsigned>(code - kSpans))};
  }
};

template <class R>
using Held = typename Packing<R>::Held;
// Items in a full block: 2 KiB of them.
template <class R>
inline constexpr std::size_t kBlock = 2048 / sizeof(Held<R>);
// A bucket's first block as items are added holds this many, and each next one twice as many
// up to kBlock: a small list scattered over thousands of buckets would otherwise touch a page
// for each of them.
inline constexpr std::size_t kFirstBlock = 16;

template <class R>
struct Block {
  Held<R>* items;      // kBlock of them, or fewer, in one of the set's slabs: the first ones
                       // of a bucket are smaller, and a bucket's last one may be cut to its
                       // items
  std::size_t size;    // those in use
  std::size_t bucket;  // of all of them
  // In the first block of a part of the result, when it is drained: an address that no item
  // of the parts before exceeds, and no item of this part is below.
  Num<R> floor{};
};
template <class R>
using Blocks = std::vector<Block<R>>;

// Where items go in a bucket: its open block, the last of its blocks.
template <class R>
struct BucketTail {
  Held<R>* begin = nullptr;
  Held<R>* tail = nullptr;
  Held<R>* end = nullptr;
  R back{};  // the item at tail[-1], unpacked, when tail is past begin
};

// Blocks of n items carved from slabs that grow from 4 blocks to 1024, and freed all together
// with the slabs: a malloc and a free for each block would cost more than filling it.
template <class T>
class Slabs {
 public:
  Slabs() = default;
  Slabs(Slabs&& other) noexcept { *this = std::move(other); }
  Slabs& operator=(Slabs&& other) noexcept {
    slabs_ = std::move(other.slabs_);
    held_ = std::exchange(other.held_, 0);
    next_ = std::exchange(other.next_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    slab_ = std::exchange(other.slab_, nullptr);
    ready_ = std::exchange(other.ready_, nullptr);
    other.slabs_.clear();
    return *this;
  }
  T* block(std::size_t n) {
    if (static_cast<std::size_t>(end_ - next_) < n) {
      const std::size_t blocks = std::size_t{4} << std::min<std::size_t>(slabs_.size(), 8);
      slabs_.emplace_back(allocate(blocks * n, held_ >= kHugeFrom));
      held_ += blocks * n * sizeof(T);
      slab_ = ready_ = next_ = slabs_.back().get();
      end_ = next_ + blocks * n;
    }
    T* b = next_;
    next_ += n;
    if (next_ > ready_) [[unlikely]] {
      const std::size_t used = static_cast<std::size_t>(ready_ - slab_) * sizeof(T);
      T* const to = std::min(end_, std::max(next_, ready_ + prefault_stretch(used) / sizeof(T)));
      prefault(ready_, static_cast<std::size_t>(to - ready_) * sizeof(T));
      ready_ = to;
    }
    return b;
  }
  // Gives back the room [tail, end) of the last block carved, when it is that block's end:
  // the next block is carved from tail on.
  bool give_back(T* tail, T* end) noexcept {
    if (next_ != end) return false;
    next_ = tail;
    return true;
  }
  // Keeps other's slabs alive as long as these (its blocks may have moved here).
  void take_over(Slabs&& other) {
    for (auto& slab : other.slabs_) slabs_.push_back(std::move(slab));
    held_ += other.held_;
    other = Slabs();
  }

 private:
  // Once the slabs hold kHugeFrom, the next ones (2 MiB each) are aligned to 2 MiB and mapped,
  // where the kernel can, in pages of that size: one fault for each rather than 512, and as
  // many fewer misses of the address cache, which large lists make often. Sooner, a page of
  // 2 MiB mapped whole would be more than a smaller list needs.
  static constexpr std::size_t kHuge = std::size_t{2} << 20;
  static constexpr std::size_t kHugeFrom = std::size_t{8} << 20;
  static_assert(kHuge % alignof(T) == 0);
  static T* allocate(std::size_t n, bool huge) {
    const std::size_t bytes = n * sizeof(T);
    const std::size_t align = huge && bytes >= kHuge ? kHuge : alignof(T);
    void* p = std::aligned_alloc(align, (bytes + align - 1) / align * align);
    if (p == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (align == kHuge) (void)::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(p);
  }
  struct Free {
    void operator()(T* p) const noexcept { std::free(p); }
  };
  std::vector<std::unique_ptr<T[], Free>> slabs_;
  std::size_t held_ = 0;  // bytes in slabs_
  T* next_ = nullptr;
  T* end_ = nullptr;
  T* slab_ = nullptr;   // the start of the last slab
  T* ready_ = nullptr;  // mapped from next_ up to here, within end_
};

// Blocks of kBlock items that a bucket split has read, to be used again for its parts.
template <class R>
using Spare = std::vector<Held<R>*>;

// Opens a block of kBlock items after the cursor's, taken from spare when it has one; given
// small, a bucket's first blocks are smaller (kFirstBlock, then twice the one before) and
// carved from small. (Growing four times would leave a small list spread over many buckets
// with half of its blocks empty.)
template <class R>
void open_block(Blocks<R>& blocks, BucketTail<R>& c, std::size_t bucket, Slabs<Held<R>>& slabs,
                Spare<R>* spare = nullptr, Slabs<Held<R>>* small = nullptr) {
  constexpr std::size_t full = kBlock<R>;
  std::size_t n = full;
  if (small != nullptr) {
    n = c.begin == nullptr
            ? kFirstBlock
            : std::clamp(2 * static_cast<std::size_t>(c.end - c.begin), kFirstBlock, full);
  }
  if (c.begin != nullptr) blocks.back().size = static_cast<std::size_t>(c.tail - c.begin);
  Held<R>* b;
  if (n == full && spare != nullptr && !spare->empty()) {
    b = spare->back();
    spare->pop_back();
  } else {
    // Small blocks from slabs of their own, so that the large ones' slabs stay whole.
    b = (n == full ? slabs : *small).block(n);
  }
  blocks.push_back({b, 0, bucket});
  c.begin = c.tail = b;
  c.end = b + n;
}

}  // namespace maskery::storage
