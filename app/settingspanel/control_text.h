#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How a control's text reads as a number.

// The whole number at the start of the text (after blanks, with an optional sign): "12.9"
// reads 12, "007" 7; 0 when there is none. Values beyond 32 bits stop at the 32-bit limits.
int32_t textIntValue(std::string_view text);

// A typed decimal: every "+" dropped and every "," read as ".", then the whole text must be a
// number ("+1,5" reads 1.5); 0 when it is not.
double textDecimalValue(std::string_view text);

// Two-decimal values are held rounded to hundredths of a unit.
inline constexpr float kHundredths = 100.0f;

// "%.2f".
std::string formatTwoDecimals(double value);

// "%.2f", with a leading "+" when `plusAtZero` or the value is above 0.
std::string formatSignedTwoDecimals(double value, bool plusAtZero);

// The shortest fixed-point text that reads back (textDecimalValue) as the same float, so that
// fields read back together never move the values no one edited.
std::string shortestFloatText(float value);
