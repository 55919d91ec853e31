#pragma once

#include <cstdint>
#include <string>

// A count as the messages show it, digits in groups of three: 24117248 as "24,117,248".
std::string groupedDigits(uint64_t value);
