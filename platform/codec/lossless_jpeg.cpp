/*
 * Reads the headers of a lossless JPEG stream and prepares a DecompressInfo for decoding rows.
 * ljpeg_open runs the steps in their required order: frame header, scan header, row buffers, then
 * Huffman tables and restart counters; ljpeg_set_output then attaches the destination. Every read
 * advances the shared input_pos, and a failure sets status to -1, which nothing here clears.
 * Marker reading may go on after such a failure, so callers check status as well as the return
 * value.
 */
#include "platform/codec/lossless_jpeg.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/codec/jpeg_markers.h"

namespace {

// Sizes come from the stream's header, so running out of memory becomes false instead of an
// exception. The largest request here is 65535 columns x 4 components = 262140 samples.
template <class T>
bool try_assign(std::vector<T>& values, uint64_t count) {
  try {
    values.assign(count, T{});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A header byte: the end of the data reads as 0xFF, which fails every header check.
int header_byte(DecompressInfo* info) { return ljpeg_next_byte(info) & 0xFF; }

// The high byte is read in a statement of its own because C++ does not fix the order in which the
// operands of | are evaluated. Past the end of the data the result is 0xFFFF.
int header_u16(DecompressInfo* info) {
  const int high = header_byte(info);
  return high << 8 | header_byte(info);
}

// A zero or negative count, from a segment length of 2 or less, skips nothing.
void skip_bytes(DecompressInfo* info, int count) {
  for (int i = 0; i < count; ++i) {
    if (ljpeg_next_byte(info) < 0) return;
  }
}

// One DHT segment. Any error sets status and abandons the rest of the segment; the marker search
// then goes on from where reading stopped.
void read_huffman_tables(DecompressInfo* info) {
  // The length field counts its own two bytes. A length of 2 is an accepted empty segment; 0 or 1
  // goes negative, passes the loop by and ends in the error below.
  int remaining = header_u16(info) - 2;
  if (remaining == 0) return;
  while (remaining > 0) {
    const int t = header_byte(info);
    uint8_t bits[17] = {};
    int count = 0;
    for (int length = 1; length <= 16; ++length) {
      bits[length] = static_cast<uint8_t>(header_byte(info));
      count += bits[length];
    }
    // Sixteen counts can add up to 16 x 255 = 4080, so this must come before the loop that fills
    // the 256 entries of huffval. Truncated data, read as 0xFF, stop here too.
    if (count > 256) break;
    uint8_t huffval[256] = {};
    for (int i = 0; i < count; ++i) huffval[i] = static_cast<uint8_t>(header_byte(info));
    // Bit 4 marks an AC table; the lossless process has DC tables only.
    if (t & 0x10) {
      std::fputs("Huffman table for lossless JPEG is not defined.\n", stderr);
      break;
    }
    if (t > 3 || huffman_counts_oversubscribed(bits)) break;
    // A table takes 1 identifier byte, 16 counts and its values: with 12 values, 29 bytes, so a
    // segment of length 31 ends at exactly 0.
    remaining -= count + 17;
    if (remaining < 0) break;  // the table runs past its segment
    // The slot is touched only after every check has passed, so a rejected table leaves an earlier
    // one with the same identifier intact.
    std::unique_ptr<ljpeg_huffman_table>& table = info->huff_tables[t];
    if (!table) {
      table.reset(new (std::nothrow) ljpeg_huffman_table{});
      if (!table) break;
    }
    std::memcpy(table->bits, bits, sizeof bits);
    std::memcpy(table->huffval, huffval, sizeof huffval);
    if (remaining == 0) return;
  }
  info->status = -1;
}

void read_restart_interval(DecompressInfo* info) {
  if (header_u16(info) != 4) {
    info->status = -1;
    return;
  }
  info->restart_interval = header_u16(info);
}

// atomic_ref needs a non-const object, hence the cast, though the flag is only loaded. Relaxed
// order is enough because no other data are published through it. A null pointer counts as not
// set.
bool flag_set(const uint8_t* flag) {
  return flag &&
         std::atomic_ref<uint8_t>(const_cast<uint8_t&>(*flag)).load(std::memory_order_relaxed) != 0;
}

}  // namespace

int ljpeg_next_byte(DecompressInfo* info) {
  if (info->input_pos < info->input.size()) return info->input[info->input_pos++];
  return -1;
}

// The bytes 12 FF FF C4 return 0xC4: the first loop stops at the first FF, the second passes the
// fill byte. If the data end in the first loop, the second reads -1 again and stops at once.
int ljpeg_next_marker_code(DecompressInfo* info) {
  int c;
  do {
    c = ljpeg_next_byte(info);
  } while (c >= 0 && c != 0xFF);
  do {
    c = ljpeg_next_byte(info);
  } while (c == 0xFF);
  if (c < 0) info->status = -1;
  return c;
}

int ljpeg_read_markers(DecompressInfo* info) {
  for (;;) {
    const int c = ljpeg_next_marker_code(info);
    if (c < 0) return -1;
    switch (c) {
      case 0x00:  // a stuffed data byte, not a marker
      case kJpegTem:
      case kJpegRst0:
      case kJpegRst1:
      case kJpegRst2:
      case kJpegRst3:
      case kJpegRst4:
      case kJpegRst5:
      case kJpegRst6:
      case kJpegRst7:
      case kJpegDqt:  // a DQT body is searched like any other bytes
        break;
      // Frame types the decoder does not support are returned too, so that the caller can reject
      // them by code.
      case kJpegSof0:
      case kJpegSof1:
      case kJpegSof2:
      case kJpegSof3:
      case kJpegSof5:
      case kJpegSof6:
      case kJpegSof7:
      case kJpegJpg:
      case kJpegSof9:
      case kJpegSof10:
      case kJpegSof11:
      case kJpegSof13:
      case kJpegSof14:
      case kJpegSof15:
      case kJpegSoi:
      case kJpegEoi:
      case kJpegSos:
        return c;
      case kJpegDht:
        read_huffman_tables(info);
        break;
      case kJpegDri:
        read_restart_interval(info);
        break;
      default:
        // The length has been read by then, so a segment of length 16 has 14 bytes left to skip.
        skip_bytes(info, header_u16(info) - 2);
        break;
    }
  }
}

void ljpeg_read_frame_header(DecompressInfo* info) {
  if (ljpeg_next_byte(info) != kJpegMarkerPrefix || ljpeg_next_byte(info) != kJpegSoi) {
    info->status = -1;
    return;
  }
  // Cleared before the markers are read, since a DRI segment may precede the frame header.
  info->restart_interval = 0;
  const int marker = ljpeg_read_markers(info);
  if (marker != kJpegSof0 && marker != kJpegSof1 && marker != kJpegSof3) {
    if (marker >= 0) std::fprintf(stderr, "Unsupported SOF marker type 0x%02x\n", marker);
    info->status = -1;
    return;
  }
  const int length = header_u16(info);
  info->data_precision = header_byte(info);
  info->image_height = header_u16(info);
  info->image_width = header_u16(info);
  const int components = header_byte(info);
  info->num_components = static_cast<int16_t>(components);
  // The length must be 8 plus 3 per component, so 17 for three. A height of 0, which JPEG allows
  // when a DNL marker supplies it later, is rejected.
  if (info->image_height <= 0 || info->image_width <= 0 || components <= 0 ||
      info->data_precision < 2 || info->data_precision > 16 ||
      length != ((3 * components + 8) & 0xFFFF)) {
    info->status = -1;
    return;
  }
  // ljpeg_read_scan_header keeps raw pointers into this vector, so it must not be resized after
  // that.
  if (!try_assign(info->comp_info, components)) {
    info->status = -1;
    return;
  }
  for (int i = 0; i < components; ++i) {
    ljpeg_component& component = info->comp_info[i];
    component.component_index = static_cast<int16_t>(i);
    component.component_id = static_cast<int16_t>(header_byte(info));
    const int sampling = header_byte(info);
    component.h_samp = static_cast<int16_t>(sampling >> 4);
    component.v_samp = static_cast<int16_t>(sampling & 15);
    header_byte(info);  // quantisation table
  }
}

// A return of 1 with status -1 means that a scan was found but its header is invalid.
int ljpeg_read_scan_header(DecompressInfo* info) {
  const int marker = ljpeg_read_markers(info);
  if (marker == kJpegEoi || marker < 0) return 0;
  if (marker != kJpegSos) {
    std::fprintf(stderr, "Unexpected marker 0x%02x\n", marker);
    return 0;
  }
  const int length = header_u16(info);
  const int count = header_byte(info);
  info->comps_in_scan = static_cast<int16_t>(count);
  if (count < 1 || count > kLjpegMaxScanComponents || length != 2 * count + 6) {
    info->status = -1;
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    const int selector = header_byte(info);
    const int tables = header_byte(info);
    ljpeg_component* match = nullptr;
    for (ljpeg_component& component : info->comp_info) {
      if (component.component_id == selector) {
        match = &component;
        break;
      }
    }
    if (!match) {
      info->status = -1;
      return 1;
    }
    // The high four bits select the DC table: 0x10 gives table 1. The range is checked later, in
    // ljpeg_scan_setup.
    match->dc_table = static_cast<int16_t>(tables >> 4);
    info->cur_comp_info[i] = match;
  }
  // In a lossless scan the Ss byte holds the predictor selection.
  info->predictor = header_byte(info);
  header_byte(info);  // Se
  info->point_transform = header_byte(info) & 15;
  return 1;
}

void ljpeg_decoder_init(DecompressInfo* info) {
  // Relies on ycbcr_mode being set already. Without it every component of the frame must be
  // sampled 1 x 1, since a row buffer holds one sample per column and scan component.
  if (info->ycbcr_mode == 0) {
    for (const ljpeg_component& component : info->comp_info) {
      if (component.h_samp != 1 || component.v_samp != 1) {
        info->status = -1;
        return;
      }
    }
  }
  if (info->comps_in_scan < 1 || info->comps_in_scan > kLjpegMaxScanComponents ||
      info->image_width <= 0) {
    info->status = -1;
    return;
  }
  for (int i = 0; i < info->comps_in_scan; ++i) info->mcu_membership[i] = static_cast<int16_t>(i);
  const uint64_t samples = uint64_t(info->image_width) * uint64_t(info->comps_in_scan);
  if (!try_assign(info->row_buffer_1, samples) || !try_assign(info->row_buffer_2, samples)) {
    info->status = -1;
  }
}

void ljpeg_scan_setup(DecompressInfo* info) {
  info->bits_in_buffer = 0;
  info->padding_bits = 0;
  if (info->comps_in_scan < 1 || info->comps_in_scan > kLjpegMaxScanComponents ||
      info->point_transform >= info->data_precision) {
    info->status = -1;
    return;
  }
  for (int i = 0; i < info->comps_in_scan; ++i) {
    const int id = info->cur_comp_info[i] ? info->cur_comp_info[i]->dc_table : -1;
    // Tables are built only now because DHT segments may come at any point before the scan, and a
    // later one may replace an earlier one.
    if (id < 0 || id > 3 || !info->huff_tables[id] ||
        !ljpeg_build_huffman_table(info->huff_tables[id].get())) {
      info->status = -1;
      return;
    }
  }
  // Restarts are tracked in whole rows: an interval of 12000 at width 6000 gives 2. The division
  // relies on the frame header having rejected a width of 0.
  info->restart_in_rows = info->restart_interval / info->image_width;
  info->restart_rows_to_go = info->restart_in_rows;
  info->next_restart_num = 0;
}

LjpegOpenResult ljpeg_open(DecompressInfo* info, std::span<const uint8_t> input, bool ycbcr_mode) {
  info->input = input;
  info->input_pos = 0;
  ljpeg_read_frame_header(info);
  if (info->status != 0) return LjpegOpenResult::kBadFrame;
  // A bad DHT or DRI segment between the frame and scan headers is also reported as kBadScan,
  // through status.
  if (ljpeg_read_scan_header(info) == 0 || info->status != 0) return LjpegOpenResult::kBadScan;
  info->ycbcr_mode = ycbcr_mode ? 1 : 0;
  ljpeg_decoder_init(info);
  if (info->status == 0) ljpeg_scan_setup(info);
  return info->status == 0 ? LjpegOpenResult::kReady : LjpegOpenResult::kBadSetup;
}

uint64_t ljpeg_row_samples(const DecompressInfo* info, bool scaled) {
  if (info->image_width <= 0) return 0;
  return uint64_t(info->image_width) * uint64_t(scaled ? 3 : std::max<int>(info->comps_in_scan, 0));
}

bool ljpeg_set_output(DecompressInfo* info, std::span<uint16_t> output, bool scaled) {
  if (info->image_height <= 0) return false;
  // Computed in 64 bits: 6000 x 4000 with two components needs 48,000,000 samples, and the largest
  // 16-bit dimensions cannot overflow it.
  const uint64_t needed = ljpeg_row_samples(info, scaled) * uint64_t(info->image_height);
  if (needed == 0 || output.size() < needed) return false;
  info->output = output;
  info->output_pos = 0;
  return true;
}

// 0x01000000 gives true, 0x01010000 and later give false, and so does 0.
bool ljpeg_ssss16_extra_bits_for(int32_t dng_version) {
  return dng_version != 0 && dng_version < 0x01010000;
}

void ljpeg_request_abort(DecompressInfo* info) {
  std::atomic_ref<uint8_t>(info->abort_decode).store(1, std::memory_order_relaxed);
}

bool ljpeg_abort_requested(const DecompressInfo* info) {
  return flag_set(&info->abort_decode) || flag_set(info->cancel_flag);
}
