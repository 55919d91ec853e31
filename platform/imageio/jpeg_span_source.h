#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

// libjpeg's headers need FILE and size_t declared first.
#include <jpeglib.h>

// A libjpeg source over bytes in memory that tells where libjpeg is in them, and how often it
// asked for bytes past their end: each time it is given an end-of-image marker, as a source that
// meets the end of its data gives, but without the warning, so that what the data lose is told
// by what libjpeg does next.
class JpegSpanSource {
 public:
  JpegSpanSource();
  JpegSpanSource(const JpegSpanSource&) = delete;
  JpegSpanSource& operator=(const JpegSpanSource&) = delete;

  // Makes `bytes`, which outlive their use, the source of `info` from their start.
  void attach(j_decompress_ptr info, std::span<const uint8_t> bytes);
  std::span<const uint8_t> bytes() const { return bytes_; }
  // The bytes libjpeg has taken; all of them once it is past their end.
  uint64_t position() const;
  unsigned runs_past_end() const { return runs_past_end_; }

 private:
  static void start(j_decompress_ptr info);
  static boolean refill(j_decompress_ptr info);
  static void skip(j_decompress_ptr info, long count);
  static void finish(j_decompress_ptr info);
  static JpegSpanSource& of(j_decompress_ptr info);

  jpeg_source_mgr manager_{};  // first, so that libjpeg's pointer to it leads back here
  std::span<const uint8_t> bytes_;
  unsigned runs_past_end_ = 0;
};
