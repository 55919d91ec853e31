#include "export/writer_status.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(WriterStatus, FileErrorsAndWriterResults) {
  EXPECT_EQ(fileErrorStatus(ENOSPC), kWriterDiskFull);
  EXPECT_EQ(fileErrorStatus(EDQUOT), kWriterDiskFull);
  EXPECT_EQ(fileErrorStatus(EFBIG), kWriterFileTooLarge);
  for (int error : {EACCES, EIO, ENOENT, EROFS, 0}) {
    EXPECT_EQ(fileErrorStatus(error), kWriterFileFailed) << error;
  }
  for (int kept : {0, -1414, -1415, -1416, -34, -33, -36}) EXPECT_EQ(writerResult(kept), kept);
  // The writers' own codes: a libtiff field, a bad depth, a PSD size.
  for (int own : {-1, -2, -4, -99, -2031}) EXPECT_EQ(writerResult(own), kWriterImageFailed);
}

}  // namespace
