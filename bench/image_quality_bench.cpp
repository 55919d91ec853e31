// What a photographer sees first in the real camera samples, developed as a fresh installation
// develops them (the default recipe, 16-bit sRGB), file by file:
// - clipped: the share of output pixels with a channel at white, beside the share of raw cells
//   (2x2 Bayer cells, or pixels) inside the crop with a sample at the raw white level, and the
//   share more that the file's own exposure pushes past white: its samples white-balanced and
//   exposed as the develop does it, the camera's positive exposure (DNG BaselineExposure)
//   taken back, as highlight recovery takes it back. Target: the raw's share plus the pushed
//   share plus 2 points.
// - edge L R T B: on each side, the chroma alternation of the outermost line over that of
//   lines 2 to 5 inside. Alternation is the mean |c(i) - (c(i-1) + c(i+1)) / 2| along the line
//   of the chroma differences R - G and B - G (8-bit units). Target: 1.5 at most.
// - black: the record's black level beside the mean of the masked sensor samples, read by
//   LibRaw's unpacker: the columns beside the image area the loader keeps, or for a DNG the
//   samples outside its ActiveArea. Where the loader measures black, the target is that mean
//   rounded to the nearest level; a DNG's black is its BlackLevel tag.
// - span: 8-bit luma levels between the 1st and the 99th percentile.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <libraw/libraw.h>

#include "app/document/engine_document.h"
#include "app/document/image_document.h"
#include "bench/bench_services.h"
#include "engine/processing_parameters.h"
#include "engine/processor.h"
#include "engine/render_plan.h"
#include "platform/xmp/xmp_toolkit.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/image_info.h"
#include "settings/qv_settings.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr double kClippedAllowance = 0.02;
constexpr double kEdgeRatioTarget = 1.5;
constexpr int kInsideFirst = 2, kInsideLast = 5;

// A developed image, interleaved 16-bit RGB with packed rows, and the processor's values for it.
struct Developed {
  std::vector<uint16_t> pixels;
  int64_t width = 0, height = 0;
  ProcessingParameters parameters;
  double at(int64_t x, int64_t y, int c) const {
    return pixels[size_t((y * width + x) * 3 + c)] / 257.0;
  }
};

// As the batch road develops a file with the default settings.
std::optional<Developed> develop(const std::filesystem::path& file,
                                 const std::shared_ptr<bench::BenchServices>& services) {
  auto document = QVImageDocument::initWithContentsOfURL(file, ImageReadOptions{});
  auto processor = QVImageProcessor::initWithMode(ProcessorMode::Batch, services);
  if (!document || !processor) return std::nullopt;
  const QVSettings settings;
  processor->setImageDocument(std::make_shared<EngineDocument>(document));
  processor->setSettings(&settings);
  if (processor->processImagePrep(true) != 0) return std::nullopt;
  const QVBitmap& source = processor->sourceBitmap();
  Developed d;
  d.width = int64_t(source.width);
  d.height = int64_t(source.height);
  d.pixels.assign(size_t(d.width * d.height * 3), 0);
  if (processor->processImage(source, rgb48Bitmap(d.pixels.data(), source.width, source.height),
                              true, true) != 0) {
    return std::nullopt;
  }
  d.parameters = processor->parameters();
  return d;
}

// Mean chroma alternation along column `index` (or row).
double alternation(const Developed& image, bool column, int64_t index) {
  const int64_t n = column ? image.height : image.width;
  double sum = 0;
  int64_t count = 0;
  auto chroma = [&](int64_t i, int c) {
    const int64_t x = column ? index : i, y = column ? i : index;
    return image.at(x, y, c) - image.at(x, y, 1);
  };
  for (int64_t i = 1; i + 1 < n; ++i) {
    for (int c : {0, 2}) {
      sum += std::fabs(chroma(i, c) - (chroma(i - 1, c) + chroma(i + 1, c)) / 2);
      ++count;
    }
  }
  return count ? sum / double(count) : 0;
}

// Left, right, top, bottom.
std::array<double, 4> edge_ratios(const Developed& image) {
  std::array<double, 4> ratios{};
  for (int side = 0; side < 4; ++side) {
    const bool column = side < 2;
    const bool far = side == 1 || side == 3;
    const int64_t last = (column ? image.width : image.height) - 1;
    auto line = [&](int64_t k) { return far ? last - k : k; };
    double inside = 0;
    for (int k = kInsideFirst; k <= kInsideLast; ++k) inside += alternation(image, column, line(k));
    inside /= kInsideLast - kInsideFirst + 1;
    ratios[size_t(side)] = inside > 0 ? alternation(image, column, line(0)) / inside : 0;
  }
  return ratios;
}

double clipped_share(const Developed& image) {
  uint64_t clipped = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 3) {
    clipped +=
        image.pixels[i] == 65535 || image.pixels[i + 1] == 65535 || image.pixels[i + 2] == 65535;
  }
  return double(clipped) / double(image.width * image.height);
}

// 8-bit luma levels between the 1st and the 99th percentile.
int tonal_span(const Developed& image) {
  std::vector<int> luma;
  luma.reserve(image.pixels.size() / 3);
  for (size_t i = 0; i < image.pixels.size(); i += 3) {
    const double y =
        0.299 * image.pixels[i] + 0.587 * image.pixels[i + 1] + 0.114 * image.pixels[i + 2];
    luma.push_back(int(std::lround(y / 257)));
  }
  std::sort(luma.begin(), luma.end());
  return luma[luma.size() * 99 / 100] - luma[luma.size() / 100];
}

struct RawFacts {
  bool loaded = false;
  double own_clipped = 0;  // cells with a sample at the raw white level
  double pushed = 0;       // cells more that the balance and exposure push past white
  int32_t black = 0;
  bool dng = false;
  // The image area in the stored frame: a DNG's ActiveArea, else the part the loader keeps.
  int64_t image_top = 0, image_left = 0, image_bottom = 0, image_right = 0;
};

// Our decoder's samples inside the crop, in cells: 2x2 for a Bayer mosaic, else one sample
// (full-colour pixels: one pixel). A cell is the raw's own clipping when a sample is at the
// white level; it is pushed past white when a sample, balanced and exposed by the develop's
// values, reaches white with the camera's positive exposure taken back.
void count_clipping(const _QVImageInfo& info, const ProcessingParameters& p, RawFacts* facts) {
  const bool colour = info.cfa_pix == nullptr && info.img_pix != nullptr;
  const uint16_t* samples = colour ? info.img_pix : info.cfa_pix;
  if (!samples) return;
  const int64_t per_pixel = colour ? 3 : 1;
  const int64_t cell = colour || info.filters == kFiltersXTrans ? 1 : 2;
  const double gain =
      std::exp2(double(p.exposureControls.set_exp_comp) + std::min(0.0f, cameraCompensation(p)));
  const double multipliers[3] = {p.redMultiplier, p.greenMultiplier, p.blueMultiplier};
  const double scale = 1.0 / (double(p.src_max) - p.black);
  auto colour_at = [&](int64_t y, int64_t x, int64_t c) -> int {
    if (colour) return int(c);
    const int code = int((info.filters >> ((((y << 1) & 14) | (x & 1)) << 1)) & 3);
    return code == 3 ? 1 : code;
  };
  uint64_t own = 0, pushed = 0, cells = 0;
  for (int64_t y = info.geometry.top_trim;
       y + cell <= info.geometry.height - info.geometry.bottom_trim; y += cell) {
    for (int64_t x = info.geometry.left_trim;
         x + cell <= info.geometry.width - info.geometry.right_trim; x += cell) {
      bool at_white = false, past_white = false;
      for (int64_t dy = 0; dy < cell; ++dy) {
        for (int64_t dx = 0; dx < cell; ++dx) {
          for (int64_t c = 0; c < per_pixel; ++c) {
            const uint16_t s = samples[((y + dy) * info.geometry.width + x + dx) * per_pixel + c];
            at_white |= s >= info.levels.final_maximum;
            const double m = info.filters == kFiltersXTrans && !colour
                                 ? 1.0
                                 : multipliers[colour_at(y + dy, x + dx, c)];
            past_white |= (s - double(p.black)) * scale * m * gain >= 1.0;
          }
        }
      }
      own += at_white;
      pushed += past_white && !at_white;
      ++cells;
    }
  }
  facts->loaded = cells > 0;
  facts->own_clipped = cells ? double(own) / double(cells) : 0;
  facts->pushed = cells ? double(pushed) / double(cells) : 0;
}

RawFacts read_raw(const std::filesystem::path& file, const ProcessingParameters& p) {
  RawFacts facts;
  _QVImageInfo info;
  clear_image_info(&info);
  if (open_raw_image(file.c_str(), &info, 0, false, 0, 0, 0, 0) == kStatusSuccess &&
      prepare_load_buffers(&info) == kStatusSuccess &&
      load_raw_image(file.c_str(), &info) == kStatusSuccess) {
    count_clipping(info, p, &facts);
    facts.black = info.levels.black;
    facts.dng = info.dng.is_dng != 0;
    if (facts.dng && info.dng.dng_img_data) {
      const _DNG_ImageData& dng = *info.dng.dng_img_data;
      facts.image_top = dng.active_area_top;
      facts.image_left = dng.active_area_left;
      facts.image_bottom =
          dng.active_area_bottom ? dng.active_area_bottom : info.geometry.raw_height;
      facts.image_right = dng.active_area_right ? dng.active_area_right : info.geometry.raw_width;
    } else {
      facts.image_top = info.geometry.top_margin;
      facts.image_left = info.geometry.left_margin;
      facts.image_bottom = int64_t{info.geometry.top_margin} + info.geometry.height;
      facts.image_right = int64_t{info.geometry.left_margin} + info.geometry.width;
    }
  }
  release_load_buffers(&info);
  release_image_info(&info);
  return facts;
}

// The mean of the masked samples as LibRaw unpacks the stored frame; none when LibRaw cannot
// read the file or the frame has no masked samples.
std::optional<double> masked_mean(const std::filesystem::path& file, const RawFacts& facts) {
  struct Closer {
    void operator()(libraw_data_t* data) const { libraw_close(data); }
  };
  std::unique_ptr<libraw_data_t, Closer> raw(libraw_init(0));
  if (!raw || libraw_open_file(raw.get(), file.c_str()) != LIBRAW_SUCCESS ||
      libraw_unpack(raw.get()) != LIBRAW_SUCCESS || raw->rawdata.raw_image == nullptr) {
    return std::nullopt;
  }
  const int64_t width = raw->rawdata.sizes.raw_width, height = raw->rawdata.sizes.raw_height;
  const int64_t top = facts.dng ? 0 : facts.image_top;
  const int64_t bottom = facts.dng ? height : std::min(height, facts.image_bottom);
  double sum = 0;
  uint64_t count = 0;
  for (int64_t y = top; y < bottom; ++y) {
    const bool image_row = y >= facts.image_top && y < facts.image_bottom;
    for (int64_t x = 0; x < width; ++x) {
      if (image_row && x >= facts.image_left && x < facts.image_right) continue;
      sum += raw->rawdata.raw_image[y * width + x];
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  return sum / double(count);
}

const char* verdict(bool met) { return met ? "ok" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path samples =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(OR_SAMPLES_DIR);
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(samples / "camera")) {
    for (const auto& entry : std::filesystem::directory_iterator(samples / "camera"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  files.push_back(samples / "colorchart.dng");
  if (!std::filesystem::exists(files.back())) {
    std::fprintf(stderr, "image_quality_bench: no samples in %s\n", samples.c_str());
    return 1;
  }
  const test_support::ScratchDir scratch;
  setenv("OR_RESOURCES_DIR", OR_BUILT_RESOURCES_DIR, 0);
  const auto services = std::make_shared<bench::BenchServices>(scratch / "Preferences.plist");
  // Documents read the files' XMP.
  if (const std::optional<XmpError> error = start_xmp_toolkit()) {
    std::fprintf(stderr, "image_quality_bench: %s\n", error->message.c_str());
    return 1;
  }
  std::printf("%-30s %-10s %-29s %-27s %-24s %s\n", "file", "size", "clipped out / raw + pushed",
              "edge L R T B", "black / masked mean", "span");
  int missed = 0;
  for (const std::filesystem::path& file : files) {
    const std::string name = file.filename().string();
    const std::optional<Developed> d = develop(file, services);
    if (!d) {
      std::printf("%-30s not a raw file this build develops\n", name.c_str());
      continue;
    }
    const RawFacts raw = read_raw(file, d->parameters);
    const double clipped = clipped_share(*d);
    const std::array<double, 4> edges = edge_ratios(*d);
    const bool clipped_met = clipped <= raw.own_clipped + raw.pushed + kClippedAllowance;
    const bool edges_met =
        std::all_of(edges.begin(), edges.end(), [](double r) { return r <= kEdgeRatioTarget; });
    const std::optional<double> mean = masked_mean(file, raw);
    const bool measured_black = mean && !raw.dng;
    const bool black_met = !measured_black || raw.black == std::lround(*mean);
    missed += !clipped_met + !edges_met + !black_met;
    char size[32], clipping[64], edge[64], black[64];
    std::snprintf(size, sizeof size, "%lldx%lld", static_cast<long long>(d->width),
                  static_cast<long long>(d->height));
    std::snprintf(clipping, sizeof clipping, "%5.2f%% / %4.2f%% + %5.2f%% %s", 100 * clipped,
                  100 * raw.own_clipped, 100 * raw.pushed, verdict(clipped_met));
    std::snprintf(edge, sizeof edge, "%.2f %.2f %.2f %.2f %s", edges[0], edges[1], edges[2],
                  edges[3], verdict(edges_met));
    if (!mean) {
      std::snprintf(black, sizeof black, "%d (none masked)", raw.black);
    } else if (raw.dng) {
      std::snprintf(black, sizeof black, "%d / %.2f (tag)", raw.black, *mean);
    } else {
      std::snprintf(black, sizeof black, "%d / %.2f %s", raw.black, *mean, verdict(black_met));
    }
    std::printf("%-30s %-10s %-29s %-27s %-24s %d\n", name.c_str(), size, clipping, edge, black,
                tonal_span(*d));
  }
  stop_xmp_toolkit();
  std::printf("%d target(s) missed\n", missed);
  return 0;
}
