/*
 * Starts and stops exempi, counts the starts in force and turns the toolkit's last error into a
 * record. A start loads the library, sets the message gate, initialises the toolkit and registers
 * the namespaces, in that order. xmp_toolkit_running looks at the count and makes a start of its
 * own only when it is 0.
 */
#include "platform/xmp/xmp_toolkit.h"

#include <atomic>

#include "platform/xmp/toolkit_messages.h"
#include "platform/xmp/xmp_handles.h"
#include "platform/xmp/xmp_meta.h"

namespace {

// Used where the toolkit gives no code: the library does not load, or a failed start leaves 0.
constexpr int32_t kUnknownExceptionCode = 14;

// Successful starts not yet stopped; atomic because threads may ask and start at the same time.
std::atomic<int> starts_in_force{0};

struct Namespace {
  const char* uri;
  const char* prefix;
};

// Namespaces older toolkits lack; registering a known one again is harmless.
constexpr Namespace kNamespaces[] = {
    {xmp_ns::kExifEX, "exifEX"},
    {xmp_ns::kIptcCore, "Iptc4xmpCore"},
    {xmp_ns::kIptcExt, "Iptc4xmpExt"},
};

}  // namespace

XmpError last_xmp_error(const char* what) {
  if (exempi_library() == nullptr) return XmpError{0, what};
  // exempi negates the toolkit's codes.
  const int code = exempi().get_error();
  // -7 becomes 7; a code that is already positive stays as it is.
  return XmpError{code < 0 ? -code : code, what};
}

std::optional<XmpError> start_xmp_toolkit() {
  if (exempi_library() == nullptr)
    return XmpError{kUnknownExceptionCode, "The XMP toolkit's library (exempi) does not load"};
  gate_toolkit_messages();
  if (!exempi().init()) {
    XmpError error = last_xmp_error("The XMP toolkit did not start");
    if (error.code == 0) error.code = kUnknownExceptionCode;
    return error;
  }
  for (const Namespace& space : kNamespaces) {
    XmpStringHandle registered = new_xmp_string();
    if (!registered || !exempi().register_namespace(space.uri, space.prefix, registered.get())) {
      // Read before terminate, so that the code belongs to the failed registration.
      XmpError error = last_xmp_error("A namespace could not be registered");
      exempi().terminate();
      return error;
    }
  }
  // Counted only here: a failed start has undone its own init and must not be paired with a stop.
  ++starts_in_force;
  return std::nullopt;
}

void stop_xmp_toolkit() {
  if (exempi_library() == nullptr) return;
  exempi().terminate();
  if (starts_in_force > 0) --starts_in_force;
}

bool xmp_toolkit_running() {
  if (starts_in_force > 0) return true;
  // A static local is initialised once, even with several threads arriving together. A failure is
  // remembered as well, so later calls do not try again.
  static const bool started_for_good = !start_xmp_toolkit().has_value();
  return started_for_good;
}
