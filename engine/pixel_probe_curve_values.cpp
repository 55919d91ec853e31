// The curve droppers' probe: the preview source's pixel through the core (its curves and tone
// included) and the colour transforms, as the RGB and Lab curves receive it.
#include <array>

#include "color/transform_builders.h"
#include "engine/pixel_probe.h"
#include "engine/processor.h"
#include "settings/black_and_white_types.h"

namespace {

constexpr size_t kPixelBytes = 6;

// Converts one pixel in place.
void convertPixel(const ColorTransform& transform, std::array<uint16_t, 3>& pixel) {
  transform.convert(pixel.data(), kPixelBytes, pixel.data(), kPixelBytes, 1, 1);
}

}  // namespace

int32_t QVImageProcessor::getSourcePixelCurveValuesAtX(double x, double y, uint16_t* red,
                                                       uint16_t* green, uint16_t* blue,
                                                       uint16_t* lStar, uint16_t* aStar,
                                                       uint16_t* bStar,
                                                       double backingScaleFactor) const {
  std::optional<std::array<uint16_t, 3>> working;
  std::array<uint16_t, 3> lab{};
  readBetweenPasses([&] {
    const std::optional<ProbePoint> point =
        probePoint(x, y, backingScaleFactor, ProbeRatioPrecision::Single);
    const std::optional<std::array<uint16_t, 3>> source =
        point ? probePixel(*point) : std::nullopt;
    std::optional<core_strip_job> core = probeCoreSettings(colors_.toneTables);
    if (!source || !core) return;
    // Brightness and contrast go through the core whatever method the render gives them.
    const ProcessingParameters& p = params_;
    core->brightnessShadows = p.tone.brightnessShadows;
    core->brightnessMidtones = p.tone.brightnessMidtones;
    core->brightnessHighlights = p.tone.brightnessHighlights;
    core->contrast = p.tone.contrast;
    const CoreKernelPlan kernel(*core);
    if (!kernel.ready()) return;
    std::array<uint16_t, 3> pixel{};
    kernel.run(source->data(), pixel.data(), 1);

    const ColorWorld& world = colors_.world;
    const ColorEngine engine =
        world.engine.useLittleCMS ? ColorEngine::LittleCMS : ColorEngine::ColorSync;
    auto apply = [&](ColorTransformKind kind, const IccProfile* link = nullptr) {
      ColorTransformHandle transform;
      if (buildColorTransform(world, engine, kind, link, colors_.lcmsContext.get(), &transform) !=
          kColorTransformOK)
        return false;
      convertPixel(*transform, pixel);
      return true;
    };
    if (world.bwType != kBwColour) {
      if (!apply(ColorTransformKind::InputToInternal)) return;
      pixel = probeMonochrome(pixel, world.bwType,
                               {p.blackAndWhite.bwRed, p.blackAndWhite.bwGreen,
                                p.blackAndWhite.bwBlue, p.blackAndWhite.bwConstant});
      if (!apply(ColorTransformKind::InternalToWorking)) return;
    } else if (!apply(ColorTransformKind::InputToWorking)) {
      return;
    }
    const std::array<uint16_t, 3> beforeCurves = pixel;
    if (world.rgbCurvesProfile &&
        !apply(ColorTransformKind::DeviceLink, world.rgbCurvesProfile.get())) {
      return;
    }
    if (!apply(ColorTransformKind::WorkingToLab)) return;
    working = beforeCurves;
    lab = pixel;
  });
  if (!working) return status_code(kProcessingFailed);
  *red = (*working)[0];
  *green = (*working)[1];
  *blue = (*working)[2];
  *lStar = lab[0];
  *aStar = lab[1];
  *bStar = lab[2];
  return status_code(kProcessingOK);
}
