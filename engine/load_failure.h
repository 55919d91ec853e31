#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct _QVImageInfo;

// Why an image's pixels could not be loaded, in words: truncated data, a missing or
// unreadable file, a form the loaders do not decode. The record is the document's, as
// identification left it.
std::string load_failure_reason(const std::filesystem::path& file, int32_t status,
                                const _QVImageInfo& info);

// Why a file does not open as an image at all: it is missing, unreadable or of no form this
// program reads.
std::string open_failure_reason(const std::filesystem::path& file);

// What is cut from a file whose raw data tables point past its end, in words; none when the
// data is all there.
std::optional<std::string> truncation_reason(const std::filesystem::path& file,
                                             const _QVImageInfo& info);

// The alert's text: the processor's message with the loader's code, then the file's name and
// the reason.
std::string load_failure_message(const std::filesystem::path& file, int32_t status,
                                 const _QVImageInfo& info);

// The same on one line, for a job's status and the command line: the processor's message with
// the reason before the code.
std::string load_failure_line(const std::filesystem::path& file, int32_t status,
                              const _QVImageInfo& info);
