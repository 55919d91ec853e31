#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/machine_memory.h"
#include "rawdecoder/record/image_info.h"

// The program's own share of every develop: its libraries, colour profiles, tables and thread
// stacks, with room to spare over what a develop of a tiny image peaks at.
inline constexpr uint64_t kDevelopProgramBytes = uint64_t{64} << 20;

// The memory one develop of the record's image takes at its peak, estimated from the frame its
// opening declares, before anything is allocated: the program itself and the load buffers,
// held for the whole develop, with the decoded standard image (and what its decoder holds beside
// it) while it is converted, or the
// demosaiced source with what comes and goes beside it: an X-Trans demosaic's planes, or a
// second image of its size (a lens correction's, an export's turned copy) with the render's
// scratch (`renderScratchPerPixel` bytes a source pixel). None when the frame's size is
// unknown or larger than the loaders ever allocate (the load then fails by itself).
std::optional<uint64_t> developMemoryNeeded(const _QVImageInfo& info,
                                            uint64_t renderScratchPerPixel);

// The refusal of a develop that needs `needed` bytes where the machine gives less; none when
// it fits (or the machine's memory is unknown).
std::optional<RefusalFields> developMemoryRefusal(uint64_t needed,
                                                  const foundation::MemoryCeiling& ceiling);

// The refusal of a develop of the record's image with the render's scratch, on this machine as
// it is now; none when it fits or its need is unknown.
std::optional<RefusalFields> developMemoryRefusal(const _QVImageInfo& info,
                                                  uint64_t renderScratchPerPixel);

// "12.1 GB", "460 MB": rounded up when `up`, else down, so that a need never reads smaller and
// a ceiling never larger than it is.
std::string memorySize(uint64_t bytes, bool up);

// "the image needs about 12.1 GB to develop, more than the 7.8 GB of this computer", naming
// what bounds the memory.
std::string developMemorySentence(uint64_t needed, const foundation::MemoryCeiling& ceiling);
