// The outcome of a check or a parse that can refuse its input: the value,
// or the message of the refusal (naming what is at fault), never both. A
// caller that cannot go on turns the refusal into its own stop or error.
//
//   Checked<std::vector<Format>> f = parse_formats("svg,png");
//   if (!f) return fail(f.refusal());
//   use(*f);
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace morvelan {

// Why the input was refused.
struct Refusal {
  std::string message;
};

// A value of T, or a Refusal; Checked<> for a check that yields no value.
template <typename T = std::monostate>
class [[nodiscard]] Checked {
 public:
  Checked()
    requires std::is_default_constructible_v<T>
      : state_(T{}) {}
  Checked(T value) : state_(std::move(value)) {}
  Checked(Refusal refusal) : state_(std::move(refusal)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  // The value; only when ok().
  const T& operator*() const { return std::get<T>(state_); }
  T& operator*() { return std::get<T>(state_); }
  const T* operator->() const { return &std::get<T>(state_); }
  // The refusal's message; only when !ok().
  const std::string& refusal() const { return std::get<Refusal>(state_).message; }

 private:
  std::variant<T, Refusal> state_;
};

}  // namespace morvelan
