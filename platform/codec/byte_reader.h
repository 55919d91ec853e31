#pragma once

#include <cstdint>
#include <cstring>

#include "platform/codec/byte_order.h"

// A cursor over bytes already in memory (maker-note blobs, opcode lists, box payloads).
// It never reads outside [data, data + size): a read past the end yields zeroes and sets a
// sticky overrun flag, which the caller turns into its status.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, uint64_t size, int16_t order = kByteOrderMotorola)
      : data_(data), size_(data ? size : 0), order_(order) {}

  uint64_t size() const { return size_; }
  uint64_t position() const { return pos_; }
  uint64_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  bool overrun() const { return overrun_; }
  int16_t order() const { return order_; }
  void set_order(int16_t order) { order_ = order; }
  const uint8_t* data() const { return data_; }

  // Moves to an absolute position; a position past the end is refused and flags overrun.
  bool seek(uint64_t position) {
    if (position > size_) {
      overrun_ = true;
      return false;
    }
    pos_ = position;
    return true;
  }
  bool skip(uint64_t count) { return count <= remaining() ? seek(pos_ + count) : seek(size_ + 1); }

  // A reader over the next `count` bytes, which this reader then skips. Short input gives a
  // shorter sub-reader and flags overrun here.
  ByteReader sub_reader(uint64_t count) {
    uint64_t take = count <= remaining() ? count : remaining();
    ByteReader sub(data_ + pos_, take, order_);
    if (take < count) overrun_ = true;
    pos_ += take;
    return sub;
  }

  bool read_bytes(void* out, uint64_t count) {
    uint64_t take = count <= remaining() ? count : remaining();
    if (take) std::memcpy(out, data_ + pos_, take);
    if (take < count) {
      std::memset(static_cast<uint8_t*>(out) + take, 0, count - take);
      overrun_ = true;
    }
    pos_ += take;
    return take == count;
  }

  uint8_t u8() {
    uint8_t b[1];
    read_bytes(b, 1);
    return b[0];
  }
  uint16_t u16() {
    uint8_t b[2];
    read_bytes(b, 2);
    return load_u16(b, order_);
  }
  uint32_t u32() {
    uint8_t b[4];
    read_bytes(b, 4);
    return load_u32(b, order_);
  }
  uint64_t u64() {
    uint8_t b[8];
    read_bytes(b, 8);
    return load_u64(b, order_);
  }
  int16_t s16() { return static_cast<int16_t>(u16()); }
  int32_t s32() { return static_cast<int32_t>(u32()); }
  float f32() {
    uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  double f64() {
    uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t pos_ = 0;
  int16_t order_;
  bool overrun_ = false;
};
