#pragma once

#include <cstdint>

// Why a file whose format was recognised will not give its pixels, as its opening found it, so
// that a refusal names the format and the true reason instead of calling the file unknown.
enum class RefusalReason : uint8_t {
  kNone,
  kTruncated,  // the file ends before data its own tables or coding declare
  // As kTruncated, but the bytes it records are only the least the file needs: it tells no more.
  kTruncatedAtLeast,
  kNoImageData,  // its tables are whole but name no pixel data
  kNoDecoder,    // its pixels are in a coding no loader reads
  kTooLarge,     // its header declares a frame beyond what is ever decoded
  kDamaged,      // its data contradicts its header or its coding
  kBeyondData,   // its header declares a frame larger than its coded data can make
  kOutOfMemory,  // its develop needs more memory than the machine gives (a load's refusal)
  kFormNotDecoded,  // a valid form of its format that nothing here decodes
};

struct RefusalFields {
  // Cleared by value-initialisation or with the record; a refusal names its reason, format and
  // detail, and the bytes and part when it has them.
  RefusalFields() = default;
  RefusalFields(RefusalReason why, const char* kind, const char* what, uint64_t needed,
                const char* of_part = nullptr, uint32_t index = 0, bool at_line = false,
                uint32_t line = 0)
      : reason(why),
        format(kind),
        detail(what),
        needed_bytes(needed),
        part(of_part),
        part_index(index),
        part_line_known(at_line),
        part_line(line) {}

  RefusalReason reason;
  // Static texts: the format with its article ("a Canon CRW file"), and what of it is wrong
  // ("whose directory ... is cut off"); for kNoDecoder the detail is the whole reason, for
  // kFormNotDecoded the form with its article ("a HEIF image sequence").
  const char* format;
  const char* detail;
  // The bytes the declared data needs, when a reader knows them (for kOutOfMemory, the memory
  // its develop needs); 0 otherwise.
  uint64_t needed_bytes;
  // The part of the file the detail tells of, with its index ("strip", 10: "whose strip 10
  // starts inside its header"); null when the detail tells of the whole file.
  const char* part;
  uint32_t part_index;
  // The line of that part, counted from 0, where the detail was found, when it is known.
  bool part_line_known;
  uint32_t part_line;
};
