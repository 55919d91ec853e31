// The Fotoman Pixtura's file against LibRaw.
#include "rawdecoder/loaders/kodak_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/pixtura_fixture.h"

namespace loader_tests {
namespace {

// The whole frame (the camera has one size): the literals' samples through the tone curve.
AgreementFile pixtura() {
  std::vector<uint16_t> samples =
      pixtura_fixtures::radc_literal_samples(pixtura_fixtures::kWidth, pixtura_fixtures::kHeight);
  for (uint16_t& sample : samples) sample = pixtura_fixtures::tone_curve(sample);
  return {pixtura_fixtures::write_pixtura(), ".RAW", samples, pixtura_fixtures::kWidth,
          pixtura_fixtures::kHeight};
}

const AgreementCase kPixturaCases[] = {
    {"PixturaRadc", "load_kodak_radc_raw", load_kodak_radc_raw, "Fotoman Pixtura", pixtura,
     LibRawOutcome::kAgrees, ""},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(PixturaKitFiles, LibRawAgreement, ::testing::ValuesIn(kPixturaCases),
                         agreement_case_name);

}  // namespace loader_tests
