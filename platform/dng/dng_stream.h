#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

// A read-only byte source with a position and a byte order: bytes in memory, or a stdio
// stream (dng_file_stream). Every read is bounded by the length; a read past the end throws
// the end-of-file error.
class dng_stream {
 public:
  // The bytes stay the caller's and must outlive the stream.
  dng_stream(const void* data, uint64_t count);
  virtual ~dng_stream() = default;
  dng_stream(const dng_stream&) = delete;
  dng_stream& operator=(const dng_stream&) = delete;

  bool BigEndian() const { return fBigEndian; }
  void SetBigEndian(bool bigEndian = true) { fBigEndian = bigEndian; }
  void SetLittleEndian() { fBigEndian = false; }

  uint64_t Length() const { return fLength; }
  uint64_t Position() const { return fPosition; }
  // Any position is accepted; reading from one past the end fails.
  void SetReadPosition(uint64_t offset) { fPosition = offset; }
  void Skip(uint64_t delta);

  void Get(void* data, uint64_t count);
  uint8_t Get_uint8();
  uint16_t Get_uint16();
  uint32_t Get_uint32();
  int32_t Get_int32() { return static_cast<int32_t>(Get_uint32()); }
  float Get_real32();
  double Get_real64();

  // `count` bytes from `offset`, without moving the position; callable from several threads
  // at once (the reads are serialised).
  void GetAt(uint64_t offset, void* data, uint64_t count);

 protected:
  // For streams whose bytes come from DoRead.
  dng_stream(uint64_t length, uint64_t bufferSize);
  // Reads exactly `count` bytes at `offset` (inside the length) or throws.
  virtual void DoRead(void* data, uint64_t count, uint64_t offset);

 private:
  void CheckRange(uint64_t offset, uint64_t count) const;
  void LockedRead(void* data, uint64_t count, uint64_t offset);

  const uint8_t* fMemory = nullptr;
  uint64_t fLength = 0;
  uint64_t fPosition = 0;
  bool fBigEndian = false;
  std::vector<uint8_t> fBuffer;  // bytes fBufferStart .. fBufferStart + fBufferCount - 1
  uint64_t fBufferStart = 0;
  uint64_t fBufferCount = 0;
  std::mutex fReadMutex;
};

// A stream over a stdio FILE that the caller keeps open; byte 0 of the stream is byte 0 of
// the file. The file's position afterwards is not kept.
class dng_file_stream : public dng_stream {
 public:
  static constexpr uint64_t kDefaultBufferSize = 16 * 1024;

  // A null file fails with the open-file error "Unable to open FILE *".
  explicit dng_file_stream(FILE* file, uint64_t bufferSize = kDefaultBufferSize);

 protected:
  // Area tasks read from several threads at once: positioned reads on the descriptor, or
  // seek-and-read under a lock for streams without one.
  void DoRead(void* data, uint64_t count, uint64_t offset) override;

 private:
  FILE* fFile;
  std::mutex fReadMutex;
};
