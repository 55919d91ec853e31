#include "rawdecoder/loaders/lossless_jpeg_record_link.h"

LjpegRecordLink::LjpegRecordLink(_QVImageInfo* record, DecompressInfo* state)
    : record_(record), state_(state) {
  record_->dcPtr = state_;
  state_->cancel_flag = &record_->cancel_loading;
}

LjpegRecordLink::~LjpegRecordLink() {
  record_->dcPtr = nullptr;
  state_->cancel_flag = nullptr;
}
