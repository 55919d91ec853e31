#pragma once

#include <cstdint>

#include "platform/foundation/status_code.h"

// The export step's results besides 0, returned as their status_code.
enum class WriterStatus : int32_t {
  kWriterNoWriter = -1,         // no writer for the file type
  kWriterFileFailed = -1414,    // the file could not be created, written or put in place
  kWriterImageFailed = -1415,   // the writer or its library could not take the image
  kWriterFileTooLarge = -1416,  // the file grew past the largest its file system takes
  // File-system failures as the platform writers number them.
  kWriterIoError = -36,
  kWriterDiskFull = -34,
  kWriterDirectoryFull = -33,
};
using enum WriterStatus;
template <>
inline constexpr bool kStatusCodeFamily<WriterStatus> = true;

// The status of a file that failed with this errno: a full disk or quota, a file larger than
// the file system (or the process) may write, or any other failure of the file.
WriterStatus fileErrorStatus(int error);

// A writer's result as the export step passes it on: 0 and the statuses of a failed file as they
// are, every other failure (a writer's own code) as kWriterImageFailed.
int writerResult(int result);
