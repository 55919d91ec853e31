#pragma once

// Tag rationals as the colour and engine code read them: a zero denominator means the value
// is absent, and a present value is divided in single precision, as the tag stores it.
template <class Rational>
bool rational_is_set(const Rational& r) {
  return r.denominator != 0;
}

template <class Rational>
float rational_quotient(const Rational& r) {
  return static_cast<float>(r.numerator) / static_cast<float>(r.denominator);
}
