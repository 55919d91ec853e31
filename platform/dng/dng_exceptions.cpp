/*
 * Implements the exception's text and the Throw helpers, each of which passes its fixed code to
 * ThrowException, the single place where the exception is thrown.
 */
#include "platform/dng/dng_errors.h"

// The result is either the thrower's own pointer or a string literal, so nothing is allocated and
// the function can keep its noexcept promise.
const char* dng_exception::what() const noexcept {
  if (fMessage) return fMessage;
  switch (fErrorCode) {
    case dng_error_user_canceled:
      return "user canceled";
    case dng_error_memory:
      return "out of memory";
    case dng_error_bad_format:
      return "bad format";
    case dng_error_open_file:
      return "cannot open file";
    case dng_error_read_file:
      return "read error";
    case dng_error_end_of_file:
      return "end of file";
    case dng_error_overflow:
      return "arithmetic overflow";
    case dng_error_not_yet_implemented:
      return "not implemented";
    // Codes without a text of their own, such as dng_error_matrix_math, end here, so ErrorCode()
    // is needed to tell them apart.
    default:
      return "DNG toolkit error";
  }
}

void ThrowException(dng_error_code code, const char* message) {
  throw dng_exception(code, message);
}

// A program error is a misuse of the toolkit; it shares the unknown-error code.
void ThrowProgramError(const char* message) { ThrowException(dng_error_unknown, message); }
void ThrowOverflow(const char* message) { ThrowException(dng_error_overflow, message); }
void ThrowNotYetImplemented(const char* message) {
  ThrowException(dng_error_not_yet_implemented, message);
}
// Takes no message, so what() gives the fixed text "user canceled".
void ThrowUserCanceled() { ThrowException(dng_error_user_canceled); }
void ThrowMemoryFull(const char* message) { ThrowException(dng_error_memory, message); }
void ThrowBadFormat(const char* message) { ThrowException(dng_error_bad_format, message); }
void ThrowOpenFile(const char* message) { ThrowException(dng_error_open_file, message); }
void ThrowReadFile(const char* message) { ThrowException(dng_error_read_file, message); }
void ThrowEndOfFile() { ThrowException(dng_error_end_of_file); }
