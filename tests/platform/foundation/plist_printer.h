#pragma once

#include <ostream>

#include "platform/foundation/property_list.h"

namespace foundation {

// Test failures show property-list values in their XML form.
inline void PrintTo(const PlistValue& value, std::ostream* out) {
  *out << to_xml_property_list(value);
}

}  // namespace foundation
