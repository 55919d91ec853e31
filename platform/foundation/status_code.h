#pragma once

#include <cstdint>
#include <type_traits>

// Failure codes that end up as plain numbers (a record's error_code, a function's int result, a
// number shown to the user) come from several families, and some families give one number two
// meanings. Each family is an enum class of its own, so no two of them compare or assign to each
// other; they meet only the plain number, through status_code and the comparison below. A family
// takes part by setting kStatusCodeFamily for its type.
template <typename Code>
inline constexpr bool kStatusCodeFamily = false;

template <typename Code>
concept StatusCode = kStatusCodeFamily<Code>;

template <StatusCode Code>
constexpr int32_t status_code(Code code) {
  return static_cast<int32_t>(code);
}

// Not constrained by the concept: a comparison of two plain numbers must fail to deduce here
// before the operator's own type is formed, or some compilers refuse it as an operator without
// an enumeration.
template <typename Code, typename = std::enable_if_t<kStatusCodeFamily<Code>>>
constexpr bool operator==(int32_t number, Code code) {
  return number == status_code(code);
}
