/*
 * Flattens a TIFF stream's IFDs into one list and picks the entry that holds the main image. Parse
 * follows the chain from the header and ParseIFD goes down into sub-IFDs; both append to fIFD, and
 * the shared list of seen offsets ends loops. Parse has to succeed before PostParse, which reads
 * fIFD[0] unchecked, and PostParse has to run before IsValidDNG or MainIFD, which rely on its
 * index.
 */
#include "platform/dng/dng_info.h"

#include <algorithm>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_stream.h"

namespace {

// Hostile files chain IFDs in loops or nest them deeply; real DNGs hold a handful.
constexpr size_t kMaxIFDs = 100;
constexpr uint32_t kMaxSubIFDDepth = 4;

}  // namespace

void dng_info::Parse(dng_host& /*host*/, dng_stream& stream) {
  stream.SetReadPosition(0);
  // Either mark is two equal bytes, so it reads the same before the byte order is known.
  const uint16_t order = stream.Get_uint16();
  if (order != 0x4949 && order != 0x4D4D) ThrowBadFormat("Not a TIFF file");
  fBigEndian = order == 0x4D4D;
  stream.SetBigEndian(fBigEndian);
  if (stream.Get_uint16() != 42) ThrowBadFormat("Not a TIFF file");

  std::vector<uint64_t> seen;
  uint64_t next = stream.Get_uint32();
  while (next != 0 && fIFD.size() < kMaxIFDs) {
    const size_t before = fIFD.size();
    ParseIFD(stream, next, 0, seen);
    // Nothing was added when the offset was a repeat or out of range, so there is no next offset
    // to follow.
    if (fIFD.size() == before) break;
    // Sub-IFDs are appended behind their parent, so the chain's own IFD sits at `before`, not at
    // the back.
    next = fIFD[before]->fNextIFD;
  }
  if (fIFD.empty()) ThrowBadFormat("No IFD");
}

void dng_info::ParseIFD(dng_stream& stream, uint64_t offset, uint32_t depth,
                        std::vector<uint64_t>& seen) {
  // The TIFF header fills the first 8 bytes, and an IFD needs at least its 2-byte entry count.
  if (offset < 8 || offset + 2 > stream.Length() || fIFD.size() >= kMaxIFDs) return;
  if (std::find(seen.begin(), seen.end(), offset) != seen.end()) return;
  seen.push_back(offset);
  auto ifd = std::make_unique<dng_ifd>();
  ifd->fOffset = offset;
  ifd->fNextIFD = ifd->Parse(stream);
  // Copied because `ifd` is empty once it has been moved into the list.
  const std::vector<uint64_t> sub_ifds = ifd->fSubIFDs;
  fIFD.push_back(std::move(ifd));
  if (depth >= kMaxSubIFDDepth) return;
  for (uint64_t sub : sub_ifds) ParseIFD(stream, sub, depth + 1, seen);
}

void dng_info::PostParse(dng_host& /*host*/) {
  fDNGVersion = fIFD[0]->fDNGVersion;
  // Without the tag, the backward version is the version with its last two bytes cleared.
  fDNGBackwardVersion =
      fIFD[0]->fDNGBackwardVersion != 0 ? fIFD[0]->fDNGBackwardVersion : fDNGVersion & 0xFFFF0000;
  fMainIndex = -1;
  for (size_t i = 0; i < fIFD.size(); ++i) {
    if (fIFD[i]->fNewSubFileType == sfMainImage) {
      fMainIndex = static_cast<int32_t>(i);
      break;
    }
  }
}

bool dng_info::IsValidDNG() const {
  return fDNGVersion >= dngVersion_1_0_0_0 && fDNGBackwardVersion <= dngVersion_Current &&
         fMainIndex >= 0 && fIFD[fMainIndex]->IsValidDNG();
}

const dng_ifd& dng_info::MainIFD() const {
  if (fMainIndex < 0) ThrowBadFormat("No raw IFD");
  return *fIFD[fMainIndex];
}
