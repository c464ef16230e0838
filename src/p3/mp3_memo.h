// Values that the truncated-moment calls of one computation share: a fit
// meets the same bound (an infinite one, or the threshold of many
// intervals) under the same distribution many times, and evaluates it once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "p3/gamma_tail.h"

namespace morvelan {

// Values of a pure function remembered for the exact bits of its (up to
// three) arguments: open addressing in a table that grows; clear() forgets
// every value in constant time and keeps the table.
template <class Value>
class ExactMemo {
 public:
  // The value for the keys, compute() when they are new.
  template <class Compute>
  Value get(std::uint64_t k0, std::uint64_t k1, std::uint64_t k2, Compute&& compute) {
    if (2 * (live_ + 1) > slots_.size()) grow();
    std::size_t i = slot(k0, k1, k2);
    while (slots_[i].generation == generation_) {
      const Entry& e = slots_[i];
      if (e.k0 == k0 && e.k1 == k1 && e.k2 == k2) return e.value;
      i = (i + 1) & (slots_.size() - 1);
    }
    Entry& e = slots_[i];
    e = Entry{k0, k1, k2, generation_, compute()};
    ++live_;
    return e.value;
  }

  void clear() {
    live_ = 0;
    if (++generation_ != 0) return;
    // The generation counter wrapped: every slot is marked free once.
    for (Entry& e : slots_) e.generation = 0;
    generation_ = 1;
  }

 private:
  struct Entry {
    std::uint64_t k0 = 0, k1 = 0, k2 = 0;
    std::uint32_t generation = 0;  // live when equal to generation_
    Value value{};
  };

  std::size_t slot(std::uint64_t k0, std::uint64_t k1, std::uint64_t k2) const {
    // splitmix64's finaliser of the combined keys.
    std::uint64_t h = k0 ^ std::rotl(k1, 29) ^ std::rotl(k2, 47);
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9u;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebu;
    h ^= h >> 31;
    return static_cast<std::size_t>(h) & (slots_.size() - 1);
  }

  void grow() {
    std::vector<Entry> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Entry{});
    for (const Entry& e : old) {
      if (e.generation != generation_) continue;
      std::size_t i = slot(e.k0, e.k1, e.k2);
      while (slots_[i].generation == generation_) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = e;
    }
  }

  std::vector<Entry> slots_;  // the size is a power of two
  std::size_t live_ = 0;
  std::uint32_t generation_ = 1;
};

// A bound's normal deviate under the Wilson-Hilferty transformation and its
// probability.
struct NormalBound {
  double z = 0.0;
  double p = 0.0;
};

// What mp3_about evaluates at one bound: the incomplete gamma functions of
// extended arithmetic, keyed by (shape, point, tail), and the normal
// deviate and its probability, keyed by (standardised bound, skew).
struct Mp3Memo {
  ExactMemo<GammaTail> tails;
  ExactMemo<NormalBound> deviates;

  void clear() {
    tails.clear();
    deviates.clear();
  }
};

}  // namespace morvelan
