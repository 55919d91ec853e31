/*
 * Reads a stored opcode list into opcode objects, in file order. Parse checks each size against
 * the list's end, copies the parameters out and passes them to make_opcode, which picks the class
 * by identifier. An unknown identifier is not an error here: it becomes an entry that
 * dng_opcode::AboutToApply later skips or rejects.
 */
#include "platform/dng/dng_opcode_list.h"

#include <vector>

#include "platform/dng/dng_bad_pixels.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_gain_map.h"
#include "platform/dng/dng_lens_opcodes.h"
#include "platform/dng/dng_misc_opcodes.h"
#include "platform/dng/dng_stream.h"

namespace {

// Four 32-bit words: identifier, version, flags and parameter size.
constexpr uint32_t kOpcodeHeaderBytes = 16;

// Parameters are read from a stream over the opcode's own bytes, so an opcode can never read
// its neighbour's.
std::unique_ptr<dng_opcode> make_opcode(uint32_t id, uint32_t version, uint32_t flags,
                                        dng_stream& params) {
  switch (id) {
    case dngOpcode_WarpRectilinear:
      return std::make_unique<dng_opcode_WarpRectilinear>(version, flags, params);
    case dngOpcode_FixVignetteRadial:
      return std::make_unique<dng_opcode_FixVignetteRadial>(version, flags, params);
    case dngOpcode_FixBadPixelsConstant:
      return std::make_unique<dng_opcode_FixBadPixelsConstant>(version, flags, params);
    case dngOpcode_FixBadPixelsList:
      return std::make_unique<dng_opcode_FixBadPixelsList>(version, flags, params);
    case dngOpcode_TrimBounds:
      return std::make_unique<dng_opcode_TrimBounds>(version, flags, params);
    case dngOpcode_MapTable:
      return std::make_unique<dng_opcode_MapTable>(version, flags, params);
    case dngOpcode_MapPolynomial:
      return std::make_unique<dng_opcode_MapPolynomial>(version, flags, params);
    case dngOpcode_GainMap:
      return std::make_unique<dng_opcode_GainMap>(version, flags, params);
    // These four share one class, so the identifier is passed on to tell them apart.
    case dngOpcode_DeltaPerRow:
    case dngOpcode_DeltaPerColumn:
    case dngOpcode_ScalePerRow:
    case dngOpcode_ScalePerColumn:
      return std::make_unique<dng_opcode_PerLine>(id, version, flags, params);
    default:
      return std::make_unique<dng_opcode_Unknown>(id, version, flags);
  }
}

}  // namespace

void dng_opcode_list::Parse(dng_host& /*host*/, dng_stream& stream, uint32_t byteCount,
                            uint64_t streamOffset) {
  // Entries are added as they are read, so a throw part way leaves the earlier opcodes in the
  // list.
  fList.clear();
  stream.SetReadPosition(streamOffset);
  stream.SetBigEndian();
  // Must precede the count check, where byteCount - 4 would wrap.
  if (byteCount < 4) ThrowBadFormat("Opcode list too short");
  const uint64_t end = streamOffset + byteCount;
  const uint32_t count = stream.Get_uint32();
  // Even opcodes without parameters need a header: 40 bytes leave 36, room for 2, so a count of 3
  // fails before the loop.
  if (count > (byteCount - 4) / kOpcodeHeaderBytes) ThrowBadFormat("Opcode count");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = stream.Get_uint32();
    const uint32_t version = stream.Get_uint32();
    const uint32_t flags = stream.Get_uint32();
    const uint32_t size = stream.Get_uint32();
    // Earlier parameters can use up the room for later headers, so the position may already be
    // past the end; testing that first keeps the subtraction from wrapping. Checking the size
    // before the vector is made also bounds the allocation.
    if (stream.Position() > end || size > end - stream.Position())
      ThrowBadFormat("Opcode parameters past the list");
    std::vector<uint8_t> bytes(size);
    stream.Get(bytes.data(), size);
    // This stream lasts for one iteration only, so a constructor must read everything it needs
    // from it. Its byte order is set separately from the outer stream's.
    dng_stream params(bytes.data(), size);
    params.SetBigEndian();
    fList.push_back(make_opcode(id, version, flags, params));
  }
}
