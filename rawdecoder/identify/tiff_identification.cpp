/*
 * Reads a TIFF structure into per-IFD records and hands them to one set of rules that picks the
 * raw image and the preview. The walk must come first, since the loader choice, the Pentax frame
 * list, the standard-image test and the rules all work on what it left in the record. DNG data
 * outranks the make; otherwise make and model select the rules, and makes without a match get the
 * simple default below. The per-IFD records live only for this pass and are released at its end.
 */
#include "rawdecoder/identify/tiff_identification.h"

#include <algorithm>
#include <span>

#include "rawdecoder/identify/canon_identification.h"
#include "rawdecoder/identify/dng_identification.h"
#include "rawdecoder/identify/fuji_identification.h"
#include "rawdecoder/identify/hasselblad_identification.h"
#include "rawdecoder/identify/kodak_identification.h"
#include "rawdecoder/identify/leaf_identification.h"
#include "rawdecoder/identify/mamiya_zd_identification.h"
#include "rawdecoder/identify/nikon_identification.h"
#include "rawdecoder/identify/olympus_identification.h"
#include "rawdecoder/identify/panasonic_identification.h"
#include "rawdecoder/identify/pentax_identification.h"
#include "rawdecoder/identify/phaseone_tiff_rules.h"
#include "rawdecoder/identify/sinar_identification.h"
#include "rawdecoder/identify/sony_identification.h"
#include "rawdecoder/identify/standard_coded_tiff.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/samsung_loaders.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/tiff_photometric.h"
#include "rawdecoder/tiff/exif_range_tags.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

namespace {

// Pentax multi-shot files keep one frame per IFD: the first strips of the first four
// single-sample IFDs. An IFD that lists strips whose offsets the file does not hold stands for
// the frame before it.
void collect_pentax_frames(_QVImageInfo* info) {
  // The range test relies on the order of the raw type values: the multi-shot types lie between
  // these two, both included.
  if (info->pentax.pentax_raw_type < kPentaxHdrSet ||
      info->pentax.pentax_raw_type > kPentaxPixelShiftFirstFrameSet) {
    return;
  }
  int64_t previous = 0;
  for (const _TIFF_ImageData* ifd : tiff_ifd_records(info)) {
    if (ifd->samples_per_pixel != 1) continue;
    int64_t offset = 0;
    if (ifd->strip_count > 0 && ifd->strip_offsets != nullptr) {
      offset = ifd->strip_offsets[0];
    } else if (ifd->strip_offsets_listed > 0) {
      // Strips were listed but no offset could be read, so the previous frame is entered again:
      // offsets 1000, unreadable, 5000 fill the slots with 1000, 1000, 5000. Before a first good
      // offset this stays 0 and the IFD is skipped.
      offset = previous;
    }
    if (offset <= 0) continue;
    previous = offset;
    // Zero marks a free slot, which is why offsets of 0 or less are turned away above. Once the
    // slots are full, further frames are dropped.
    for (int64_t& slot : info->pentax.pentax_multi_shot_data_offsets) {
      if (slot == 0) {
        slot = offset;
        break;
      }
    }
  }
}

// Acts only when the second slot holds profile data and the first holds none, so the first data
// pointer can be overwritten without a release. The first slot's matrix and profile may still be
// set and are cleared before the move.
void move_lone_second_profile(_QVImageInfo* info) {
  if (info->colour.embedded_icc_profile_data2 == nullptr ||
      info->colour.embedded_icc_profile_data1 != nullptr) {
    return;
  }
  release_block(info->colour.embedded_pre_profile_matrix1);
  replace_profile(info->colour.embedded_icc_profile1, nullptr);
  info->colour.embedded_pre_profile_matrix1 = info->colour.embedded_pre_profile_matrix2;
  info->colour.embedded_icc_profile_data1 = info->colour.embedded_icc_profile_data2;
  info->colour.embedded_icc_profile1 = info->colour.embedded_icc_profile2;
  // The first slot now owns these. Left in place, the second slot would refer to the same blocks,
  // and releasing both would free them twice.
  info->colour.embedded_pre_profile_matrix2 = nullptr;
  info->colour.embedded_icc_profile_data2 = nullptr;
  info->colour.embedded_icc_profile2 = nullptr;
}

// Other makes: a reduced-resolution IFD is the preview, the last other IFD with a size is the
// raw image. The general camera rules of identification decide the rest.
void apply_default_rules(_QVImageInfo* info) {
  for (const _TIFF_ImageData* ifd : tiff_ifd_records(info)) {
    if (ifd->width == 0 || ifd->height == 0) continue;
    if (ifd->subfile_type == kTiffSubfileReducedImage && info->thumbnail.thumb_offset == 0) {
      apply_stored_preview_rule(info, *ifd);
      continue;
    }
    // Each further IFD that gets here overwrites the one before, so the last one's position,
    // length and size remain.
    info->data_offset = first_piece_offset(*ifd);
    info->data_length = raw_data_span(*ifd);
    info->geometry.raw_width = info->geometry.width = ifd->width;
    info->geometry.raw_height = info->geometry.height = ifd->height;
  }
}

}  // namespace

// With neither tag met, load_raw keeps its value. The choice is made before the DNG or maker rules
// run, so those can still replace it.
void choose_tag_named_loader(_QVImageInfo* info) {
  if (info->loader_tag == TiffTag::kKodakPSeriesData) info->load_raw = load_packed_12bit_rows_raw;
  if (info->loader_tag == kSamsungStripOffsetTag) info->load_raw = load_samsung_v1_raw;
  info->loader_tag = TiffTag{};
}

// The order of the tests is part of the result, because some look at the model and would otherwise
// be hidden by a make test further down. Changing it can send a camera to other rules.
MakerRules choose_maker_rules(const char* make, const char* model) {
  if (starts_with(make, "Canon")) return MakerRules::kCanon;
  if (starts_with_any_case(make, "NIKON")) return MakerRules::kNikon;
  if (starts_with(make, "SONY")) return MakerRules::kSony;
  if (starts_with(make, "OLYMPUS") || starts_with_any_case(make, "OM Digi")) {
    return MakerRules::kOlympus;
  }
  if (starts_with(make, "FUJI")) return MakerRules::kFuji;
  if (starts_with(make, "SEIKO") || starts_with(make, "EPSON")) return MakerRules::kEpson;
  if (starts_with(make, "PENTAX") || starts_with(make, "RICOH") || starts_with(make, "SAMSUNG")) {
    return MakerRules::kPentaxSamsung;
  }
  // A model starting with "Credo" comes here whatever its make, so a "Leaf" make with such a model
  // does not reach the Leaf rules below.
  if (starts_with(make, "Phase One") || starts_with(model, "Credo")) return MakerRules::kPhaseOne;
  // Has to stand before the test for the make "Mamiya", which would otherwise claim this model for
  // the Leaf rules.
  if (starts_with_any_case(model, "MAMIYA ZD")) return MakerRules::kMamiyaZd;
  if (starts_with(make, "Leaf") || starts_with(make, "Creo") || starts_with(make, "Mamiya")) {
    return MakerRules::kLeafMamiya;
  }
  if (starts_with(make, "Hasselblad") || starts_with(make, "Imacon"))
    return MakerRules::kHasselblad;
  if (starts_with_any_case(make, "KODAK") || starts_with_any_case(make, "Eastman")) {
    return MakerRules::kKodak;
  }
  if (starts_with_any_case(make, "Sinar")) return MakerRules::kSinar;
  if (starts_with_any_case(make, "Leica") || starts_with_any_case(make, "Panasonic")) {
    return MakerRules::kPanasonicLeica;
  }
  if (starts_with_any_case(make, "Konica") || starts_with_any_case(make, "Minolta")) {
    return MakerRules::kKonicaMinolta;
  }
  return MakerRules::kDefault;
}

void identify_tiff_raw(int64_t base, _QVImageInfo* info) {
  read_tiff_file(base, info);
  choose_tag_named_loader(info);
  collect_pentax_frames(info);
  move_lone_second_profile(info);
  // A DNG takes the DNG rules whatever its make; other files their maker's rules.
  const bool dng = info->dng.dng_img_data != nullptr && info->dng.dng_version > 0;
  // Worked out while the per-IFD records still exist, and kept false for a DNG however its first
  // image is coded.
  info->tiff_holds_no_raw_data = !dng && tiff_holds_no_raw_data(tiff_ifd_records(info));
  if (dng) {
    apply_dng_rules(info);
  } else {
    switch (choose_maker_rules(info->metadata.make, info->metadata.model)) {
      case MakerRules::kDefault:
        // With no IFD there is nothing to choose from and no listed record to release, so the
        // function leaves early.
        if (info->ifd_count == 0) return;
        apply_default_rules(info);
        break;
      case MakerRules::kCanon:
        apply_canon_rules(info);
        break;
      case MakerRules::kNikon:
        apply_nikon_rules(info);
        break;
      case MakerRules::kPentaxSamsung:
        apply_pentax_samsung_rules(info);
        break;
      case MakerRules::kSony:
        apply_sony_rules(info);
        break;
      case MakerRules::kOlympus:
        apply_olympus_rules(info);
        break;
      case MakerRules::kFuji:
        apply_fuji_rules(info);
        break;
      case MakerRules::kEpson:
        apply_epson_rules(info);
        break;
      case MakerRules::kPanasonicLeica:
        apply_panasonic_rules(info);
        break;
      case MakerRules::kPhaseOne:
        apply_phase_one_preview_rules(info);
        break;
      case MakerRules::kLeafMamiya:
        apply_leaf_rules(info);
        break;
      case MakerRules::kKodak:
        apply_kodak_tiff_rules(info);
        break;
      case MakerRules::kHasselblad:
        apply_hasselblad_rules(info);
        break;
      case MakerRules::kMamiyaZd:
        apply_mamiya_zd_rules(info);
        break;
      case MakerRules::kSinar:
        apply_sinar_back_rules(info);
        break;
      // Unlike the default case, no raw or preview IFD is chosen here; the record keeps what the
      // walk and the steps above put in it.
      case MakerRules::kKonicaMinolta:
        break;
    }
  }
  // Must stay after the rules, which read these records. Anything needed later has to be copied
  // into the image record before this point, as the list is empty from here on.
  release_tiff_ifd_records(info);
}
