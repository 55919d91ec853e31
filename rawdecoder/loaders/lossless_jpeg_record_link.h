#pragma once

#include "platform/codec/lossless_jpeg.h"
#include "rawdecoder/record/image_info.h"

// Links a lossless-JPEG state to the loading record for the life of a decode: dcPtr points at
// it and the decoder polls the record's cancel_loading; both links are undone on every way out.
class LjpegRecordLink {
 public:
  LjpegRecordLink(_QVImageInfo* record, DecompressInfo* state);
  ~LjpegRecordLink();
  LjpegRecordLink(const LjpegRecordLink&) = delete;
  LjpegRecordLink& operator=(const LjpegRecordLink&) = delete;

 private:
  _QVImageInfo* record_;
  DecompressInfo* state_;
};
