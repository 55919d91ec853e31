/*
 * Walks the note's directory and, for each ASCII lens entry, copies, trims and stores its text.
 */
#include "rawdecoder/makernotes/panasonic_maker_note.h"

#include <string>

#include "rawdecoder/makernotes/olympus_note.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr uint16_t kLensModelTag = 0x0051;
// TIFF keeps four bytes or fewer inside the entry itself, so only from five is the value field an
// offset.
constexpr uint32_t kMinLensModelCount = 5;

// NUL and space differ from each other only in bit 5.
bool is_blank(char c) { return (c & 0xDF) == 0; }

}  // namespace

void read_panasonic_maker_note(NoteBytes file, int64_t base, uint32_t offset, int16_t order,
                               _QVImageInfo* info) {
  const NoteView note(file, base, order, info);
  note.walk(base + offset, [&](const IfdEntry& entry) {
    if (entry.tag != kLensModelTag || entry.type != kTiffAscii ||
        entry.count < kMinLensModelCount) {
      return;
    }
    ByteReader in = note.data(entry, entry.count);
    // Sized by the bytes present, which may be fewer than the entry's count.
    std::string text(in.remaining(), '\0');
    in.read_bytes(text.data(), text.size());
    while (!text.empty() && is_blank(text.back())) text.pop_back();
    // An inner NUL ends the name.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    replace_text(info->metadata.lens_model, text);
  });
}
