// Values of a pure function of two doubles, remembered for the exact bits
// of its arguments, for a computation that asks for the same values many
// times (a fixed table: once it is full, further values are not kept).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace morvelan {

class PairMemo {
 public:
  bool find(double a, double b, double& value) const {
    const std::uint64_t ka = std::bit_cast<std::uint64_t>(a), kb = std::bit_cast<std::uint64_t>(b);
    for (std::size_t i = slot(ka, kb), probes = 0; probes < kSlots; i = (i + 1) % kSlots, ++probes) {
      const Slot& s = slots_[i];
      if (!s.used) return false;
      if (s.a == ka && s.b == kb) {
        value = s.value;
        return true;
      }
    }
    return false;
  }
  void store(double a, double b, double value) {
    if (used_ >= kSlots / 2) return;
    const std::uint64_t ka = std::bit_cast<std::uint64_t>(a), kb = std::bit_cast<std::uint64_t>(b);
    std::size_t i = slot(ka, kb);
    while (slots_[i].used) {
      if (slots_[i].a == ka && slots_[i].b == kb) return;
      i = (i + 1) % kSlots;
    }
    slots_[i] = {ka, kb, value, true};
    ++used_;
  }

 private:
  static constexpr std::size_t kSlots = 1024;
  struct Slot {
    std::uint64_t a = 0, b = 0;
    double value = 0.0;
    bool used = false;
  };
  static std::size_t slot(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    return static_cast<std::size_t>((h ^ (h >> 29)) % kSlots);
  }
  std::array<Slot, kSlots> slots_{};
  std::size_t used_ = 0;
};

}  // namespace morvelan
