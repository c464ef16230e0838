// Values of a pure function of two doubles, remembered for the exact bits
// of its arguments, for a computation that asks for the same values many
// times (a fixed table: once it is full, further values are not kept).
// A memo may stand in front of a longer-lived one (set_next): what it does
// not hold it looks up there, and what it stores goes there too.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvelan {

class PairMemo {
 public:
  static constexpr std::size_t kDefaultSlots = 1024;

  // A table of `slots` entries (a power of two), of which at most half are
  // filled.
  explicit PairMemo(std::size_t slots = kDefaultSlots) : slots_(slots, Slot{kEmpty, 0, 0.0}) {}

  // Values held.
  std::size_t size() const { return used_; }

  // The memo behind this one (none: nullptr).
  void set_next(PairMemo* next) { next_ = next; }

  bool find(double a, double b, double& value) {
    const std::uint64_t ka = std::bit_cast<std::uint64_t>(a), kb = std::bit_cast<std::uint64_t>(b);
    if (ka == kEmpty) return false;
    if (find_here(ka, kb, value)) return true;
    if (next_ == nullptr || !next_->find_here(ka, kb, value)) return false;
    store_here(ka, kb, value);
    return true;
  }
  void store(double a, double b, double value) {
    const std::uint64_t ka = std::bit_cast<std::uint64_t>(a), kb = std::bit_cast<std::uint64_t>(b);
    if (ka == kEmpty) return;
    store_here(ka, kb, value);
    if (next_ != nullptr) next_->store_here(ka, kb, value);
  }

 private:
  // The bits of a first argument that marks a free slot (a NaN; a value
  // asked for with it is not kept).
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  struct Slot {
    std::uint64_t a, b;
    double value;
  };
  std::size_t slot(std::uint64_t a, std::uint64_t b) const {
    const std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    return static_cast<std::size_t>((h ^ (h >> 29)) & (slots_.size() - 1));
  }
  bool find_here(std::uint64_t ka, std::uint64_t kb, double& value) const {
    const std::size_t n = slots_.size();
    for (std::size_t i = slot(ka, kb), probes = 0; probes < n; i = (i + 1) & (n - 1), ++probes) {
      const Slot& s = slots_[i];
      if (s.a == kEmpty) return false;
      if (s.a == ka && s.b == kb) {
        value = s.value;
        return true;
      }
    }
    return false;
  }
  void store_here(std::uint64_t ka, std::uint64_t kb, double value) {
    const std::size_t n = slots_.size();
    if (used_ >= n / 2) return;
    std::size_t i = slot(ka, kb);
    while (slots_[i].a != kEmpty) {
      if (slots_[i].a == ka && slots_[i].b == kb) return;
      i = (i + 1) & (n - 1);
    }
    slots_[i] = {ka, kb, value};
    ++used_;
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  PairMemo* next_ = nullptr;
};

}  // namespace morvelan
