#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

// Why a file operation failed where no system call gave the reason.
enum class FileFailure {
  NoReason = 1,    // a step failed without saying why
  NoFreeName,      // every numbered variant of the name is taken
  NotAPlainName,   // the new name is empty, "." or "..", or holds a slash
  CatalogRefused,  // the settings catalog could not take the copy's settings
};
std::error_code make_error_code(FileFailure failure);
template <>
struct std::is_error_code_enum<FileFailure> : std::true_type {};

// The reason errno holds for the system call that just failed; NoReason when it holds none.
std::error_code last_system_error();

// One plain sentence that tells the user why a file operation failed: the reason the system
// gave (a name too long, no space left, a locked file, no permission ...), in its own words
// where there is no sentence for it.
std::string file_failure_sentence(const std::error_code& failure);

// What a file operation on an image came to: done (no failure) with the image's path
// afterwards, or its copy's (none after the trash); or the reason it failed.
struct FileOutcome {
  std::error_code failure;
  std::optional<std::filesystem::path> path;

  static FileOutcome at(std::filesystem::path where) { return {{}, std::move(where)}; }
  static FileOutcome failed(std::error_code why) { return {why, std::nullopt}; }
  bool done() const { return !failure; }
  explicit operator bool() const { return done(); }
};
