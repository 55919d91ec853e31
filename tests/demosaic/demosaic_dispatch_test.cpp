#include "demosaic/demosaic_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <vector>

#include "demosaic/demosaic_methods.h"
#include "demosaic/hifi_demosaic.h"
#include "demosaic/v3_v4_demosaic.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/demosaic/kit_raw_record.h"
#include "tests/support/demosaic_record.h"
#include "tests/support/mosaic.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace {

using test_support::kUnwrittenSample;

std::vector<uint16_t> random_plane(int width, int height) {
  std::mt19937 random(42);
  std::vector<uint16_t> plane(size_t(width) * size_t(height));
  for (uint16_t& v : plane) v = static_cast<uint16_t>(random() % 4096);
  return plane;
}

// A Bayer record as the image processor hands it over, with its buffers.
struct Record : test_support::DemosaicRecord {
  Record(int width, int height, std::array<int, 4> trims /* left, right, top, bottom */)
      : DemosaicRecord(random_plane(width, height), width, height, trims) {
    image.assign(size_t(width) * size_t(height), {1, 2, 3, 4});
    info.filters = 0x94949494;
    info.levels.final_maximum = 4095;
    info.demosaicType = 310;  // left over from an earlier run
    info.canon.using_canon_dual_pixel_edr = true;
  }

  std::vector<uint16_t> hifi_directly() const {
    std::vector<uint16_t> expected(out.size(), kUnwrittenSample);
    EXPECT_EQ(demosaic_hifi(cfa.data(), info.geometry.width, info.geometry.height,
                            info.geometry.width * 2, expected.data(), info.geometry.left_trim,
                            info.geometry.right_trim, info.geometry.top_trim,
                            info.geometry.bottom_trim, info.filters, 4095, 4),
              0);
    return expected;
  }

  std::vector<std::array<uint16_t, 4>> image;
};

TEST(DemosaicMethods, EveryBayerCodeHasItsRoute) {
  using M = BayerMethod;
  using P = DualPixelPlane;
  const std::pair<int, BayerRoute> table[] = {
      {0, {M::kHifi, P::kMain}},
      {2500, {M::kHifi, P::kMain}},
      {1, {M::kHifi, P::kMain}},
      {509, {M::kHifi, P::kMain}},
      {523, {M::kHifi, P::kMain}},
      {-1, {M::kHifi, P::kMain}},
      {200, {M::kV2, P::kMain}},
      {210, {M::kV2, P::kMain}},
      {300, {M::kV3DetailPlus, P::kMain}},
      {310, {M::kV3Standard, P::kMain}},
      {320, {M::kV3Smooth, P::kMain}},
      {330, {M::kV3Ultimate, P::kMain}},
      {350, {M::kV4DetailPlus, P::kMain}},
      {352, {M::kV4DetailPlus, P::kSecond}},
      {353, {M::kV4DetailPlus, P::kMerged}},
      {360, {M::kV4Smoother, P::kMain}},
      {362, {M::kV4Smoother, P::kSecond}},
      {363, {M::kV4Smoother, P::kMerged}},
      {400, {M::kV3MonoDetailPlus, P::kMain}},
      {410, {M::kV3Mono, P::kMain}},
      {420, {M::kV3MonoSmooth, P::kMain}},
      {510, {M::kHifiBw, P::kMain}},
      {516, {M::kHifiBw, P::kMain}},
      {518, {M::kHifiBw, P::kMain}},
      {522, {M::kHifiBw, P::kMain}},
      {550, {M::kCopyMonoSensor, P::kMain}},
      {551, {M::kCopyMonoSensorPlus, P::kMain}},
      {552, {M::kLegatoMono, P::kMain}},
  };
  for (const auto& [code, route] : table) EXPECT_EQ(bayer_route_for_code(code), route) << code;
}

TEST(DemosaicMethods, XTransCodesFallToTheirDefault) {
  using X = XTransMethod;
  const std::pair<int, X> table[] = {
      {0, X::kV3DetailPlus},   {2500, X::kV3DetailPlus},  {300, X::kV3DetailPlus},
      {330, X::kV3DetailPlus}, {520, X::kV3DetailPlus},   {350, X::kV3DetailPlus},
      {200, X::kV2},           {210, X::kV2Soft},         {310, X::kV3Standard},
      {320, X::kV3Smooth},     {400, X::kMonoDetailPlus}, {410, X::kMono},
      {420, X::kMonoSmooth},
  };
  for (const auto& [code, method] : table) EXPECT_EQ(xtrans_method_for_code(code), method) << code;
}

TEST(DemosaicDispatch, DefaultCodesRunHifiAndRecordTheCode) {
  for (int code : {0, 2500, 1, 12345, -7}) {
    Record record(48, 40, {2, 2, 2, 2});
    ASSERT_EQ(demosaic_dispatch(&record.info, code), 0) << code;
    EXPECT_EQ(record.info.demosaicType, code);
    EXPECT_FALSE(record.info.canon.using_canon_dual_pixel_edr);
    EXPECT_EQ(record.out, record.hifi_directly()) << code;
  }
}

TEST(DemosaicDispatch, ColourCodesRunTheirDriver) {
  using Driver = int (*)(const uint16_t*, int, int, int, uint16_t*, int, int, int, int, uint32_t,
                         uint16_t, int);
  const auto with_black = [](auto driver) {
    return [driver](const uint16_t* cfa, int width, int height, int row_bytes, uint16_t* out,
                    int left, int right, int top, int bottom, uint32_t filters, uint16_t white,
                    int threads) {
      return driver(cfa, width, height, row_bytes, out, left, right, top, bottom, filters, 0,
                    white, threads);
    };
  };
  const std::function<int(const uint16_t*, int, int, int, uint16_t*, int, int, int, int,
                          uint32_t, uint16_t, int)>
      standard = with_black(demosaic_v3_standard), ultimate = with_black(demosaic_v3_ultimate);
  const std::pair<int, std::function<int(const uint16_t*, int, int, int, uint16_t*, int, int,
                                         int, int, uint32_t, uint16_t, int)>>
      table[] = {
          {300, Driver{demosaic_v3_detail_plus}}, {310, standard},
          {320, Driver{demosaic_v3_smooth}},      {330, ultimate},
          {350, Driver{demosaic_v4_detail_plus}}, {352, Driver{demosaic_v4_detail_plus}},
          {353, Driver{demosaic_v4_detail_plus}}, {360, Driver{demosaic_v4_smoother}},
          {362, Driver{demosaic_v4_smoother}},    {363, Driver{demosaic_v4_smoother}},
      };
  for (const auto& [code, driver] : table) {
    Record record(48, 40, {2, 3, 2, 4});
    ASSERT_EQ(demosaic_dispatch(&record.info, code), 0) << code;
    EXPECT_EQ(record.info.demosaicType, code);
    EXPECT_FALSE(record.info.canon.using_canon_dual_pixel_edr);
    std::vector<uint16_t> expected(record.out.size(), kUnwrittenSample);
    ASSERT_EQ(driver(record.cfa.data(), 48, 40, 96, expected.data(), 2, 3, 2, 4, 0x94949494, 4095,
                     4),
              0);
    EXPECT_EQ(record.out, expected) << code;
  }
}

// A supersampled composite is sharpened after its Bayer method: flat stays flat, detail gains
// contrast.
TEST(DemosaicDispatch, SupersampledImagesAreSharpenedAfterTheMethod) {
  Record flat(48, 40, {2, 2, 2, 2});
  std::fill(flat.cfa.begin(), flat.cfa.end(), 1500);
  flat.info.olympus.isOlympusSupersampled = true;
  ASSERT_EQ(demosaic_dispatch(&flat.info, 300), 0);
  EXPECT_EQ(flat.info.demosaicType, 300);
  for (uint16_t v : flat.out) ASSERT_NEAR(v, 1500, 1);

  Record plain(48, 40, {2, 2, 2, 2});
  Record sharpened(48, 40, {2, 2, 2, 2});
  sharpened.info.olympus.isOlympusSupersampled = true;
  ASSERT_EQ(demosaic_dispatch(&plain.info, 0), 0);
  ASSERT_EQ(demosaic_dispatch(&sharpened.info, 0), 0);
  const auto spread = [](const std::vector<uint16_t>& v) {
    double mean = 0, square = 0;
    for (uint16_t x : v) mean += x;
    mean /= double(v.size());
    for (uint16_t x : v) square += (x - mean) * (x - mean);
    return square / double(v.size());
  };
  EXPECT_GT(spread(sharpened.out), 1.2 * spread(plain.out));
}

TEST(DemosaicDispatch, SameImageWhateverTheProcessorCount) {
  Record one(60, 150, {3, 2, 4, 2});
  Record eight(60, 150, {3, 2, 4, 2});
  {
    dispatch::ScopedCpuCount cpus(1);
    ASSERT_EQ(demosaic_dispatch(&one.info, 0), 0);
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    ASSERT_EQ(demosaic_dispatch(&eight.info, 0), 0);
  }
  EXPECT_EQ(one.out, eight.out);
  EXPECT_FALSE(one.untouched());
}

// Every code of the method table develops a kit-made raw of each filter kind through the
// decoder: none is refused, and each writes the whole working area.
TEST(DemosaicDispatch, EveryCodeDevelopsAKitMadeRaw) {
  std::vector<int> bayer_codes = {0,   2500, 200, 210, 300, 310, 320, 330, 350, 352,
                                  353, 360,  362, 363, 400, 410, 420, 550, 551, 552};
  for (int code = 510; code <= 522; ++code) bayer_codes.push_back(code);
  const std::vector<int> xtrans_codes = {0, 2500, 200, 210, 300, 310, 320, 330, 400, 410, 420, 520};
  struct Kind {
    const char* name;
    bool xtrans;
    const std::vector<int>& codes;
  };
  for (const Kind& kind :
       {Kind{"Bayer", false, bayer_codes}, Kind{"X-Trans", true, xtrans_codes}}) {
    test_support::SyntheticDngOptions options;
    options.black = 64;
    options.white = 4095;
    options.xtrans = kind.xtrans;
    const test_support::RgbImage chart =
        test_support::make_chart(test_support::Chart::kColourWaves, 72, 66, 255);
    const test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
    kit_raw::RecordHandle info = kit_raw::open_kit_raw(file.path());
    ASSERT_NE(info->img_pix, nullptr) << kind.name;
    ASSERT_EQ(info->fuji.is_fuji_xtrans, kind.xtrans) << kind.name;
    const uint64_t samples = info->img_pix_size / 2;
    // The drivers keep two sites clear of each edge.
    const uint64_t area =
        uint64_t(info->geometry.width - 4) * uint64_t(info->geometry.height - 4) * 3;
    for (int code : kind.codes) {
      std::fill(info->img_pix, info->img_pix + samples, kUnwrittenSample);
      ASSERT_EQ(demosaic_dispatch(info.get(), code), kStatusSuccess) << kind.name << " " << code;
      EXPECT_EQ(info->demosaicType, code);
      EXPECT_GE(uint64_t(std::count_if(info->img_pix, info->img_pix + samples,
                                       [](uint16_t v) { return v != kUnwrittenSample; })),
                area)
          << kind.name << " " << code;
    }
  }
}

TEST(DemosaicDispatch, AchromaticBacksAreCopiedToGreyInsideTheTrims) {
  Record record(9, 8, {1, 0, 3, 2});
  record.info.phase_one.is_phase_one_achro = true;
  record.info.olympus.isOlympusSupersampled = true;  // the sharpening follows Bayer drivers only
  ASSERT_EQ(demosaic_dispatch(&record.info, 2500), 0);
  EXPECT_EQ(record.info.demosaicType, 2500);
  std::vector<uint16_t> expected;
  for (int row = 3; row < 8 - 2; ++row) {
    for (int col = 1; col < 9; ++col)
      expected.insert(expected.end(), 3, record.cfa[size_t(row * 9 + col)]);
  }
  EXPECT_EQ(record.out, expected);
}

TEST(DemosaicDispatch, FoveonAndCfaFreeImagesOnlyRecordWhatRan) {
  Record foveon(20, 20, {2, 2, 2, 2});
  foveon.info.use_bag_interpolation = 0;
  foveon.info.sigma.is_foveon = 1;
  foveon.info.image = reinterpret_cast<uint16_t(*)[4]>(foveon.image.data());
  ASSERT_EQ(demosaic_dispatch(&foveon.info, 420), 0);
  EXPECT_EQ(foveon.info.demosaicType, 420);
  EXPECT_TRUE(foveon.untouched());
  EXPECT_EQ(foveon.image[7], (std::array<uint16_t, 4>{1, 2, 3, 4}));

  foveon.info.image = nullptr;
  EXPECT_EQ(demosaic_dispatch(&foveon.info, 420), kStatusOutOfMemory);
  EXPECT_EQ(foveon.info.demosaicType, -1);

  Record cfa_free(20, 20, {2, 2, 2, 2});
  cfa_free.info.use_bag_interpolation = 0;
  cfa_free.info.no_cfa_used = 1;
  EXPECT_EQ(demosaic_dispatch(&cfa_free.info, 0), 0);
  EXPECT_EQ(cfa_free.info.demosaicType, -1);
  EXPECT_TRUE(cfa_free.untouched());
}

TEST(DemosaicDispatch, MissingOrUnfitBuffersAndGeometryAreRefused) {
  struct Case {
    const char* what;
    RawStatus status;
    void (*prepare)(Record&);
  };
  const Case cases[] = {
      {"no plane", kStatusOutOfMemory, [](Record& r) { r.info.cfa_pix = nullptr; }},
      {"no output", kStatusOutOfMemory, [](Record& r) { r.info.img_pix = nullptr; }},
      {"legacy without plane", kStatusOutOfMemory,
       [](Record& r) {
         r.info.use_bag_interpolation = 0;
         r.info.cfa_pix = nullptr;
         r.info.image = reinterpret_cast<uint16_t(*)[4]>(r.image.data());
       }},
      {"legacy without image", kStatusOutOfMemory,
       [](Record& r) { r.info.use_bag_interpolation = 0; }},
      {"plane one byte short", kStatusUnusableInput, [](Record& r) { r.info.cfa_pix_size -= 1; }},
      {"output one byte short", kStatusUnusableInput, [](Record& r) { r.info.img_pix_size -= 1; }},
      {"output size unknown", kStatusUnusableInput, [](Record& r) { r.info.img_pix_size = 0; }},
      {"no width", kStatusUnusableInput, [](Record& r) { r.info.geometry.width = 0; }},
      {"negative trim", kStatusUnusableInput, [](Record& r) { r.info.geometry.top_trim = -2; }},
      {"trims take every column", kStatusUnusableInput,
       [](Record& r) {
         r.info.geometry.left_trim = 20;
         r.info.geometry.right_trim = 20;
       }},
      {"trims past the height", kStatusUnusableInput,
       [](Record& r) { r.info.geometry.bottom_trim = 2147483600; }},
      // Valid trims, but the band drivers keep two samples clear of every edge.
      {"no working area", kStatusUnusableInput,
       [](Record& r) {
         r.info.geometry.width = 4;
         r.info.geometry.left_trim = r.info.geometry.right_trim = 0;
         r.info.geometry.top_trim = r.info.geometry.bottom_trim = 0;
       }},
  };
  for (const Case& c : cases) {
    Record record(40, 36, {2, 2, 2, 2});
    c.prepare(record);
    EXPECT_EQ(demosaic_dispatch(&record.info, 0), c.status) << c.what;
    EXPECT_EQ(record.info.demosaicType, -1) << c.what;
    EXPECT_TRUE(record.untouched()) << c.what;
  }
  EXPECT_EQ(demosaic_dispatch(nullptr, 0), kStatusUnusableInput);
}

TEST(DemosaicDispatch, WhiteLevelsBeyondSixteenBitsSaturate) {
  Record wide(40, 36, {2, 2, 2, 2});
  std::fill(wide.cfa.begin(), wide.cfa.end(), 65535);
  wide.info.levels.final_maximum = 70000;  // not 70000 - 65536
  ASSERT_EQ(demosaic_dispatch(&wide.info, 0), 0);
  EXPECT_EQ(wide.out, std::vector<uint16_t>(wide.out.size(), 65535));
}

void some_other_loader(_QVImageInfo*) {}

TEST(DemosaicDispatch, OtherLoadersKeepTheirRowOrder) {
  Record record(40, 36, {2, 2, 2, 2});
  record.info.load_raw = some_other_loader;
  ASSERT_EQ(demosaic_dispatch(&record.info, 0), 0);
  EXPECT_EQ(record.out, record.hifi_directly());
}

}  // namespace
