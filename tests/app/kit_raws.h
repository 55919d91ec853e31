#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/synthetic_dng.h"

namespace test_support {

// Small kit-made CFA DNGs of one flat colour each (a different one per file), written into
// `folder` under the given names with the kit's `options`; returns their paths in that order.
std::vector<std::filesystem::path> write_kit_raws(const std::filesystem::path& folder,
                                                  const std::vector<std::string>& names,
                                                  int width = 96, int height = 64,
                                                  const SyntheticDngOptions& options = {});

}  // namespace test_support
