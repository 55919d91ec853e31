/*
 * Narrows errno values and writers' private codes to the few statuses the export step returns, the
 * first function feeding the second's accepted list.
 */
#include "export/writer_status.h"

#include <cerrno>

WriterStatus fileErrorStatus(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return kWriterDiskFull;
    case EFBIG:
      return kWriterFileTooLarge;
    default:
      return kWriterFileFailed;
  }
}

// Works as a list of what may pass: a TIFF field failure such as -2011 becomes -1415, and applying
// it twice changes nothing.
int writerResult(int result) {
  switch (result) {
    case 0:
    case status_code(kWriterFileFailed):
    case status_code(kWriterFileTooLarge):
    case status_code(kWriterDiskFull):
    case status_code(kWriterDirectoryFull):
    case status_code(kWriterIoError):
      return result;
    default:
      return status_code(kWriterImageFailed);
  }
}
