#pragma once

// Kit files shaped like real cameras' files (their make and model, their sensor sizes, the
// storage and maker-note tags their rules read), decoded by our identification and loaders and
// by LibRaw, an independent reading of the same formats. Each maker's cases are instantiated in
// a file of their own; each suite prints its table of loader, camera and outcome when it ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rawdecoder/record/image_info.h"

namespace loader_tests {

// A further file of a set, written beside the kit file under its own name.
struct KitSibling {
  std::string name;
  std::vector<uint8_t> bytes;
};

// A kit file with the samples it was made of: one per site of a mosaic, or three per pixel
// (red, green, blue) of a full-colour frame.
struct AgreementFile {
  std::vector<uint8_t> bytes;
  std::string suffix;
  std::vector<uint16_t> samples;
  int width = 0, height = 0;
  // The loader keeps only the frame inside the record's margins.
  bool cut_to_margins = false;
  // A merged frame's pixels this near its edges lack some frames' colours: they are left out
  // of the comparison with our loader's.
  int32_t unmerged_edge = 0;
  // A set whose loader finds its frames by name: the kit file is `name`, in a folder with its
  // siblings.
  std::string name{};
  std::vector<KitSibling> siblings{};
};

enum class LibRawOutcome { kAgrees, kCannotRead, kDiffers };

struct AgreementCase {
  std::string name;
  std::string loader_name;
  LoadRawFn loader;
  std::string camera;
  std::function<AgreementFile()> write;
  LibRawOutcome outcome = LibRawOutcome::kAgrees;
  std::string why;  // why LibRaw cannot read the file, or how its reading differs
  // Opened with the document's preference that merges a pixel-shift set.
  bool combine_pixel_shift = false;
};

// A `width` x `height` full-colour frame: `sample(row, column, channel)` for red, green and blue
// of each pixel.
inline std::vector<uint16_t> full_colour_frame(
    int32_t width, int32_t height, const std::function<uint16_t(int32_t, int32_t, int)>& sample) {
  std::vector<uint16_t> frame;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (int channel = 0; channel < 3; ++channel) frame.push_back(sample(y, x, channel));
    }
  }
  return frame;
}

// A kit fixture's camera model, storage coding, frame size and byte order.
template <typename Spec, typename Coding, typename Order>
Spec kit_frame(const char* model, Coding coding, int32_t width, int32_t height, Order order) {
  Spec spec;
  spec.model = model;
  spec.coding = coding;
  spec.width = width;
  spec.height = height;
  spec.order = order;
  return spec;
}

class LibRawAgreement : public ::testing::TestWithParam<AgreementCase> {
 public:
  static void TearDownTestSuite();

 protected:
  static std::vector<std::string>& rows();
};

// The instantiation's case names.
inline std::string agreement_case_name(const ::testing::TestParamInfo<AgreementCase>& info) {
  return info.param.name;
}

}  // namespace loader_tests
