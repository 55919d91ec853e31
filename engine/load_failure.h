#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct _QVImageInfo;

// Why an image's pixels could not be loaded, in words: truncated data, an unreadable file,
// a form the loaders do not decode. The record is the document's, as identification left it.
std::string load_failure_reason(const std::filesystem::path& file, int32_t status,
                                const _QVImageInfo& info);

// The alert's text: the processor's message with the loader's code, then the file's name and
// the reason.
std::string load_failure_message(const std::filesystem::path& file, int32_t status,
                                 const _QVImageInfo& info);
