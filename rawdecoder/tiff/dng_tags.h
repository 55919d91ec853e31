#pragma once

#include <cstdint>
#include <vector>

#include "rawdecoder/record/dng_image_data.h"

class IfdPass;
struct IfdEntry;

// The DNG tag range 0xC5D8-0xCD2C and ProfileGainTableMap: fills the DNG tag record (made on
// the first tag that needs it) and the few record fields these tags carry, and hands opcode
// lists, embedded profiles and private data to their readers. Tags of the range without a
// handler are passed over. Returns false for a tag outside the range.
bool handle_dng_tag(IfdPass& pass, const IfdEntry& entry);

// RATIONAL / SRATIONAL values at the entry's offset: at most `count`, only those the file holds.
std::vector<_TIFFRational> read_rationals(const IfdPass& pass, const IfdEntry& entry,
                                          uint64_t count);
std::vector<_TIFFSRational> read_srationals(const IfdPass& pass, const IfdEntry& entry,
                                            uint64_t count);
