/*
 * Failure is reported by one exception type that pairs a numeric code with an optional text. Code
 * raises it through the Throw functions, one for each common kind of failure, or through
 * ThrowException for the other codes; a catcher reads ErrorCode() to choose its status and what()
 * for a message.
 */
#pragma once

#include <cstdint>
#include <exception>

// The toolkit's error codes. Everything in platform/dng reports failure by throwing a
// dng_exception with one of them; the callers of the toolkit catch it at their boundary and
// turn it into their own status.
using dng_error_code = int32_t;

// Zero means no error; the failure codes count up from 100000, which keeps them apart from it.
inline constexpr dng_error_code dng_error_none = 0;
inline constexpr dng_error_code dng_error_unknown = 100000;
inline constexpr dng_error_code dng_error_not_yet_implemented = 100001;
inline constexpr dng_error_code dng_error_silent = 100002;
inline constexpr dng_error_code dng_error_user_canceled = 100003;
inline constexpr dng_error_code dng_error_host_insufficient = 100004;
inline constexpr dng_error_code dng_error_memory = 100005;
inline constexpr dng_error_code dng_error_bad_format = 100006;
inline constexpr dng_error_code dng_error_matrix_math = 100007;
inline constexpr dng_error_code dng_error_open_file = 100008;
inline constexpr dng_error_code dng_error_read_file = 100009;
inline constexpr dng_error_code dng_error_write_file = 100010;
inline constexpr dng_error_code dng_error_end_of_file = 100011;
inline constexpr dng_error_code dng_error_file_is_damaged = 100012;
inline constexpr dng_error_code dng_error_image_too_big_dng = 100013;
inline constexpr dng_error_code dng_error_image_too_big_tiff = 100014;
inline constexpr dng_error_code dng_error_unsupported_dng = 100015;
inline constexpr dng_error_code dng_error_overflow = 100016;

class dng_exception : public std::exception {
 public:
  // `message` must outlive the exception (the toolkit passes string literals).
  explicit dng_exception(dng_error_code code, const char* message = nullptr)
      : fErrorCode(code), fMessage(message) {}

  dng_error_code ErrorCode() const { return fErrorCode; }
  // Returns the message given at the throw, or a fixed text for the code when there was none.
  const char* what() const noexcept override;

 private:
  dng_error_code fErrorCode;
  // Not owned and not copied; null means that no message was given.
  const char* fMessage;
};

// None of these functions returns, so a caller needs no return statement or fallback value after
// calling one.
[[noreturn]] void ThrowException(dng_error_code code, const char* message = nullptr);
[[noreturn]] void ThrowProgramError(const char* message = nullptr);
[[noreturn]] void ThrowOverflow(const char* message = nullptr);
[[noreturn]] void ThrowNotYetImplemented(const char* message = nullptr);
[[noreturn]] void ThrowUserCanceled();
[[noreturn]] void ThrowMemoryFull(const char* message = nullptr);
[[noreturn]] void ThrowBadFormat(const char* message = nullptr);
[[noreturn]] void ThrowOpenFile(const char* message = nullptr);
[[noreturn]] void ThrowReadFile(const char* message = nullptr);
[[noreturn]] void ThrowEndOfFile();
