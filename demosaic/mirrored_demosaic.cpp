#include "demosaic/mirrored_demosaic.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "demosaic/exr_interleave.h"
#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/imaging/pixel_memory.h"
#include "platform/imaging/row_bands.h"
#include "rawdecoder/record/bayer_layouts.h"
#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/image_info_copy.h"

namespace {

// Samples the band drivers keep around their working area.
constexpr int64_t kDriverBorder = 2;
// What the drivers read beyond the crop: the margin and their border.
constexpr int64_t kReach = kMirroredMargin + kDriverBorder;

struct Span {
  int64_t begin, end;  // [begin, end)
  int64_t size() const { return end - begin; }
};

struct Area {
  Span rows, columns;
};

Area crop_of(const _QVImageInfo& info) {
  return {{info.geometry.top_trim, int64_t{info.geometry.height} - info.geometry.bottom_trim},
          {info.geometry.left_trim, int64_t{info.geometry.width} - info.geometry.right_trim}};
}

bool crop_in_plane(const _QVImageInfo& info) {
  const Area crop = crop_of(info);
  return info.geometry.left_trim >= 0 && info.geometry.right_trim >= 0 &&
         info.geometry.top_trim >= 0 && info.geometry.bottom_trim >= 0 && crop.rows.size() > 0 &&
         crop.columns.size() > 0;
}

// A span of the ActiveArea as identification settled it (an end of 0 is the plane's edge),
// or the whole plane when it does not fit.
Span active_span(uint32_t begin, uint32_t end, int64_t size) {
  const Span span{begin, end == 0 ? size : int64_t{end}};
  return span.begin < span.end && span.end <= size ? span : Span{0, size};
}

Span hull(Span a, Span b) { return {std::min(a.begin, b.begin), std::max(a.end, b.end)}; }

// The samples that are image. A DNG says so with its ActiveArea; a crop that reaches beyond it
// shows what it covers. The trims of other files are the camera's image area.
Area image_area(const _QVImageInfo& info) {
  const Area crop = crop_of(info);
  if (info.dng.is_dng == 0 || info.dng.dng_img_data == nullptr) return crop;
  const _DNG_ImageData& dng = *info.dng.dng_img_data;
  return {hull(active_span(dng.active_area_top, dng.active_area_bottom, info.geometry.height),
               crop.rows),
          hull(active_span(dng.active_area_left, dng.active_area_right, info.geometry.width),
               crop.columns)};
}

// `u` reflected about the span's first and last index until it lies inside: an even distance
// from where it was, so a 2x2 pattern gives it the same colour. The span holds two or more.
int64_t mirrored(int64_t u, Span span) {
  const int64_t period = 2 * (span.size() - 1);
  int64_t t = (u - span.begin) % period;
  if (t < 0) t += period;
  if (t >= span.size()) t = period - t;
  return span.begin + t;
}

// A plane of samples; they are left unset until filled. It is as large as the image, so it
// sits on huge pages like the image's other planes.
struct SamplePlane {
  struct Free {
    void operator()(uint16_t* plane) const { std::free(plane); }
  };
  std::unique_ptr<uint16_t[], Free> samples;
  uint64_t size = 0;
};

// The plane `wanted` of a plane `plane_width` samples wide (it may reach beyond that plane),
// every sample taken from the image area, mirrored where `wanted` leaves it. Rows are filled
// in bands side by side, each from the source alone.
SamplePlane mirrored_plane(const uint16_t* plane, int64_t plane_width, Area image, Area wanted) {
  const int64_t width = wanted.columns.size();
  SamplePlane out;
  out.size = static_cast<uint64_t>(width * wanted.rows.size());
  out.samples.reset(static_cast<uint16_t*>(allocate_pixel_memory(out.size * sizeof(uint16_t))));
  if (!out.samples) throw std::bad_alloc();
  std::vector<int64_t> column(static_cast<size_t>(width));
  for (int64_t x = 0; x < width; ++x)
    column[size_t(x)] = mirrored(wanted.columns.begin + x, image.columns);
  // The columns inside the image area are one run of the source row.
  const int64_t run_begin =
      std::clamp<int64_t>(image.columns.begin - wanted.columns.begin, 0, width);
  const int64_t run_end =
      std::clamp<int64_t>(image.columns.end - wanted.columns.begin, run_begin, width);
  for_each_row_band(wanted.rows.size(), [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const uint16_t* source = plane + mirrored(wanted.rows.begin + y, image.rows) * plane_width;
      uint16_t* row = out.samples.get() + y * width;
      for (int64_t x = 0; x < run_begin; ++x) row[x] = source[column[size_t(x)]];
      std::memcpy(row + run_begin, source + wanted.columns.begin + run_begin,
                  static_cast<size_t>(run_end - run_begin) * sizeof(uint16_t));
      for (int64_t x = run_end; x < width; ++x) row[x] = source[column[size_t(x)]];
    }
  });
  return out;
}

// The filters code of a plane whose sample (0, 0) lies at (row, column) of a plane of the
// code `filters`: eight rows of two columns, two bits a site.
uint32_t filters_from(uint32_t filters, int64_t row, int64_t column) {
  constexpr int64_t kRows = 8, kColumns = 2;
  uint32_t shifted = 0;
  for (int64_t r = 0; r < kRows; ++r) {
    for (int64_t c = 0; c < kColumns; ++c) {
      const int64_t from_row = ((r + row) % kRows + kRows) % kRows;
      const int64_t from_column = ((c + column) % kColumns + kColumns) % kColumns;
      const uint32_t colour = (filters >> ((from_row * kColumns + from_column) * 2)) & 3;
      shifted |= colour << ((r * kColumns + c) * 2);
    }
  }
  return shifted;
}

Area wanted_area(const _QVImageInfo& info) {
  const Area crop = crop_of(info);
  return {{crop.rows.begin - kReach, crop.rows.end + kReach},
          {crop.columns.begin - kReach, crop.columns.end + kReach}};
}

// Moves the crop of an output of the grown crop to the output's start, each row upwards onto
// rows that are already moved. Bands of rows move side by side: a row's destination reaches
// only the sources of rows a little above it, so each band first copies aside its last rows
// whose sources the next band's destinations reach, and takes those rows from the copies.
void keep_crop(uint16_t* out, Span rows, Span columns) {
  const int64_t grown_width = columns.size() + 2 * kMirroredMargin;
  const int64_t row_samples = columns.size() * 3;
  const auto source = [&](int64_t r) {
    return ((r + kMirroredMargin) * grown_width + kMirroredMargin) * 3;
  };
  const auto destination = [&](int64_t r) { return r * row_samples; };
  const std::vector<dispatch::RowBand> bands = dispatch::plan_bands(
      0, rows.size(), dispatch::active_cpu_count(), dispatch::strip_band_rule());
  std::vector<int64_t> first_kept(bands.size());
  std::vector<std::vector<uint16_t>> kept(bands.size());
  dispatch::parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t b) {
    const dispatch::RowBand& band = bands[static_cast<size_t>(b)];
    int64_t first = band.end;
    if (band.end < rows.size()) {
      while (first > band.begin && source(first - 1) + row_samples > destination(band.end)) --first;
    }
    std::vector<uint16_t>& copy = kept[static_cast<size_t>(b)];
    copy.resize(static_cast<size_t>((band.end - first) * row_samples));
    for (int64_t r = first; r < band.end; ++r) {
      std::memcpy(copy.data() + (r - first) * row_samples, out + source(r),
                  static_cast<size_t>(row_samples) * sizeof(uint16_t));
    }
    first_kept[static_cast<size_t>(b)] = first;
  });
  dispatch::parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t b) {
    const dispatch::RowBand& band = bands[static_cast<size_t>(b)];
    const int64_t first = first_kept[static_cast<size_t>(b)];
    for (int64_t r = band.begin; r < band.end; ++r) {
      const uint16_t* from = r < first
                                 ? out + source(r)
                                 : kept[static_cast<size_t>(b)].data() + (r - first) * row_samples;
      std::memmove(out + destination(r), from, static_cast<size_t>(row_samples) * sizeof(uint16_t));
    }
  });
}

}  // namespace

bool demosaics_mirrored(const _QVImageInfo& info) {
  if (info.use_bag_interpolation == 0 || info.fuji.is_fuji_xtrans ||
      info.phase_one.is_phase_one_achro || info.fuji.fuji_width != 0 ||
      !is_2x2_bayer(info.filters) || exr_row_order(info.load_raw) != ExrRowOrder::kNone ||
      !crop_in_plane(info)) {
    return false;
  }
  const Area image = image_area(info);
  const Area wanted = wanted_area(info);
  return image.rows.size() >= 2 && image.columns.size() >= 2 && wanted.rows.size() <= INT_MAX &&
         wanted.columns.size() <= INT_MAX;
}

int demosaic_dispatch_mirrored(_QVImageInfo* info, int code, uint16_t* out, uint64_t out_pixels) {
  if (!info) return status_code(kStatusUnusableInput);
  info->demosaicType = -1;
  info->canon.using_canon_dual_pixel_edr = false;
  if (!demosaics_mirrored(*info) || out == nullptr) return status_code(kStatusUnusableInput);
  if (!info->cfa_pix) return status_code(kStatusOutOfMemory);
  const uint64_t plane_samples = uint64_t(info->geometry.width) * uint64_t(info->geometry.height);
  if (info->cfa_pix_size < plane_samples * sizeof(uint16_t))
    return status_code(kStatusUnusableInput);
  const Area crop = crop_of(*info);
  const Area wanted = wanted_area(*info);
  const Span grown_rows{crop.rows.begin - kMirroredMargin, crop.rows.end + kMirroredMargin};
  const Span grown_columns{crop.columns.begin - kMirroredMargin,
                           crop.columns.end + kMirroredMargin};
  const uint64_t grown_pixels = uint64_t(grown_rows.size()) * uint64_t(grown_columns.size());
  if (out_pixels < grown_pixels) return status_code(kStatusUnusableInput);
  try {
    const Area image = image_area(*info);
    const SamplePlane plane = mirrored_plane(info->cfa_pix, info->geometry.width, image, wanted);
    // The dual-pixel frame is allocated with the main plane's geometry.
    SamplePlane dual_pixel;
    if (info->cfa_pix_canon_dual_pixel != nullptr)
      dual_pixel =
          mirrored_plane(info->cfa_pix_canon_dual_pixel, info->geometry.width, image, wanted);
    // Borrows the record's buffers; never released.
    _QVImageInfo view = copy_of_image_info(*info);
    view.cfa_pix = plane.samples.get();
    view.cfa_pix_size = plane.size * sizeof(uint16_t);
    if (dual_pixel.samples) view.cfa_pix_canon_dual_pixel = dual_pixel.samples.get();
    view.geometry.width = static_cast<int32_t>(wanted.columns.size());
    view.geometry.height = static_cast<int32_t>(wanted.rows.size());
    view.geometry.left_trim = view.geometry.right_trim = view.geometry.top_trim =
        view.geometry.bottom_trim = kDriverBorder;
    view.filters = filters_from(info->filters, wanted.rows.begin, wanted.columns.begin);
    view.img_pix = out;
    view.img_pix_size = grown_pixels * 3 * sizeof(uint16_t);
    const int status = demosaic_dispatch(&view, code);
    info->canon.using_canon_dual_pixel_edr = view.canon.using_canon_dual_pixel_edr;
    if (status != kStatusSuccess) return status;
    keep_crop(out, crop.rows, crop.columns);
    info->demosaicType = view.demosaicType;
    return status_code(kStatusSuccess);
  } catch (const std::bad_alloc&) {
    return status_code(kStatusOutOfMemory);
  }
}
