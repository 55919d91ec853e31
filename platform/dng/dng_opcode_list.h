#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dng/dng_opcode.h"

class dng_host;
class dng_stream;

// One of a DNG's opcode lists (stage 1, 2 or 3) as stored: a big-endian count, then per
// opcode its identifier, minimum DNG version, flags, parameter byte count and parameters.
class dng_opcode_list {
 public:
  explicit dng_opcode_list(uint32_t stage) : fStage(stage) {}
  dng_opcode_list(const dng_opcode_list&) = delete;
  dng_opcode_list& operator=(const dng_opcode_list&) = delete;

  // Reads `byteCount` bytes at `streamOffset`; anything malformed (counts or parameters that
  // do not fit, values out of range) fails with the bad-format or end-of-file error.
  void Parse(dng_host& host, dng_stream& stream, uint32_t byteCount, uint64_t streamOffset);

  uint32_t Stage() const { return fStage; }
  bool IsEmpty() const { return fList.empty(); }
  uint32_t Count() const { return static_cast<uint32_t>(fList.size()); }
  dng_opcode& Entry(uint32_t index) { return *fList.at(index); }

 private:
  uint32_t fStage;
  std::vector<std::unique_ptr<dng_opcode>> fList;
};
