// Develops the colour-chart sample (or the raw file given) as a fresh installation would, once
// for each input profile kind: 13 the default ("Generic RAW"), 17 the file's own DNG matrices,
// 18 the camera's default DNG matrices. For each it prints the mean and largest CIEDE2000 of the
// 24 chart patches against the chart's published D50 colours, measured over 21 x 21-pixel boxes
// after balancing on the middle grey (patch 22) and matching its lightness.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "app/launch/headless_start.h"
#include "tests/app/develop_to_srgb.h"
#include "tests/support/chart_color_error.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"

namespace {

// The sample's patches in its developed 1734 x 1154 image.
constexpr test_support::ChartLayout kSampleLayout = {709, 615, 110, 104, 21};
constexpr int64_t kSampleWidth = 1734, kSampleHeight = 1154;

struct Kind {
  int32_t code;
  const char* name;
};
constexpr Kind kKinds[] = {{13, "default (Generic RAW)"},
                           {17, "DNG Matrix Color (file)"},
                           {18, "DNG Matrix Color Default"}};

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path raw =
      argc > 1 ? std::filesystem::path(argv[1]) : test_support::sample_path("colorchart.dng");
  if (!std::filesystem::exists(raw)) {
    std::fprintf(stderr, "color_accuracy_bench: %s not found\n", raw.string().c_str());
    return 1;
  }
  // A fresh installation: its own preferences and user folders, the build's resources.
  test_support::ScratchDir home;
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  setenv("OR_RESOURCES_DIR", OR_BUILT_RESOURCES_DIR, 0);
  const auto services = startHeadlessApplication();
  if (!services) return 1;
  int status = 0;
  try {
    for (const Kind& kind : kKinds) {
      QVSettings settings;
      if (settings.srcProfileType() != 13)
        std::printf("warning: new settings start with input profile kind %d\n",
                    settings.srcProfileType());
      settings.setSrcProfileType(kind.code);
      const RenderedImage image = app_test::develop_to_srgb(services, raw, settings);
      if (image.pixels.width != kSampleWidth || image.pixels.height != kSampleHeight)
        std::printf("warning: developed %lldx%lld, the patch layout is for %lldx%lld\n",
                    static_cast<long long>(image.pixels.width),
                    static_cast<long long>(image.pixels.height),
                    static_cast<long long>(kSampleWidth), static_cast<long long>(kSampleHeight));
      const auto error =
          test_support::chart_color_error(static_cast<const uint16_t*>(image.pixels.data),
                                          image.pixels.width, image.pixels.height, kSampleLayout);
      std::printf("kind %d %-26s mean dE2000 %.2f  max %.2f\n", kind.code, kind.name, error.mean,
                  error.max);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "color_accuracy_bench: %s\n", e.what());
    status = 1;
  }
  stopHeadlessApplication();
  return status;
}
