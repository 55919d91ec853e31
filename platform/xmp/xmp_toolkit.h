#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A failure the XMP toolkit reported: its error code (the toolkit's positive numbering: 7
// enforce failure, 9 internal failure, 14 unknown exception, 201 bad XML ...) and a message.
struct XmpError {
  int32_t code = 0;
  std::string message;
};

// The code of the toolkit's last failure on this process (exempi keeps one, not per thread:
// use it for messages only).
XmpError last_xmp_error(const char* what);

// Starts the toolkit: exempi starts its core and its smart file handlers together. Registers
// the namespaces the system writes that the toolkit may not know. Each successful start is
// paired with one stop_xmp_toolkit(). Returns the failure, or nothing on success.
std::optional<XmpError> start_xmp_toolkit();
void stop_xmp_toolkit();

// Whether the toolkit runs, for making a toolkit object: with no start in force it is started
// here, once, for the rest of the process; so a run that never reads nor writes XMP never
// loads exempi. False when it does not start.
bool xmp_toolkit_running();
