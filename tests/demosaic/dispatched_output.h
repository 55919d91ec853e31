#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "tests/support/demosaic_record.h"

// What the dispatcher writes for `code` into a copy of the record, which must succeed and note
// the method it ran.
inline std::vector<uint16_t> demosaiced(test_support::DemosaicRecord record, int code) {
  EXPECT_EQ(demosaic_dispatch(&record.info, code), 0) << code;
  EXPECT_EQ(record.info.demosaicType, code);
  return record.out;
}
