/*
 * Encodes sample images as lossless JPEG XL through libjxl and builds the CMYK profile that the
 * ink form embeds. write_jxl_form sets the header, colour encoding and extra channels, splits the
 * samples into a colour buffer and a black one, and has jxl_encoder_output drain the encoder. For
 * the premultiplied form the finished bytes then go through declare_alpha_premultiplied, which
 * tries header bits against libjxl's decoder. Failures surface as gtest assertions, so the
 * functions belong inside a running test.
 */
#include "tests/platform/imageio/jxl_form_files.h"

#include <gtest/gtest.h>
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "tests/support/temp_file.h"

namespace test_support {
namespace {

constexpr uint32_t kColourChannels = 3;

// The index counts samples, not bytes. Wider samples are copied out with memcpy because a byte
// vector promises no alignment for them. The value keeps its stored scale: 0 to 255, 0 to 65535,
// or the float as it stands.
double sample(const SampleImage& image, size_t index) {
  if (image.floating) {
    float value;
    std::memcpy(&value, image.bytes.data() + index * 4, sizeof value);
    return value;
  }
  if (image.bits == 16) {
    uint16_t value;
    std::memcpy(&value, image.bytes.data() + index * 2, sizeof value);
    return value;
  }
  return image.bytes[index];
}

// Rounds to the nearest step and appends in the machine's byte order, which the encoder is told of
// as JXL_NATIVE_ENDIAN. The value must already lie in the sample's range, since the cast would
// wrap it. Float samples have no branch here; write_jxl_form copies their bytes instead.
void put(const SampleImage& image, double value, std::vector<uint8_t>& out) {
  if (image.bits == 16) {
    const auto wide = static_cast<uint16_t>(std::lround(value));
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&wide),
               reinterpret_cast<const uint8_t*>(&wide) + 2);
  } else {
    out.push_back(static_cast<uint8_t>(std::lround(value)));
  }
}

// The basic information a codestream's header gives; nullopt when it gives none.
std::optional<JxlBasicInfo> basic_info(const std::vector<uint8_t>& codestream) {
  JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  // Zeroed so that bytes the decoder leaves unset do not differ between two calls;
  // declare_alpha_premultiplied compares the results with memcmp.
  JxlBasicInfo info{};
  // Only the header event is subscribed to, so processing stops there and no pixels are decoded.
  // That keeps the many trial calls cheap, and a flipped bit that spoils the header simply gives
  // nullopt.
  if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder.get(), codestream.data(), codestream.size()) != JXL_DEC_SUCCESS ||
      JxlDecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO ||
      JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
    return std::nullopt;
  return info;
}

// The codestream with its alpha channel declared premultiplied. libjxl 0.7's encoder writes no
// such flag, so the header bit that is the flag is found: the one bit whose flip changes nothing
// the header tells but that.
std::vector<uint8_t> declare_alpha_premultiplied(const std::vector<uint8_t>& codestream) {
  const std::optional<JxlBasicInfo> before = basic_info(codestream);
  EXPECT_TRUE(before);
  // The header follows the codestream's signature (in a container, after its boxes' heads).
  constexpr uint8_t kSignature[] = {0xFF, 0x0A};
  constexpr size_t kHeaderBytes = 32;
  // Without a signature in the bytes, start equals the size, the loop below has no bit to try, and
  // the function ends in its failure.
  const auto start = static_cast<size_t>(
      std::search(codestream.begin(), codestream.end(), kSignature, kSignature + 2) -
      codestream.begin());
  const size_t end = std::min(codestream.size(), start + kHeaderBytes);
  // Bits are counted from the lowest of each byte: bit 19 is bit 3 of byte 2. Each trial flips one
  // bit in a fresh copy, so no earlier flip carries over. Up to 256 bits are tried.
  for (size_t bit = start * 8; before && bit < end * 8; ++bit) {
    std::vector<uint8_t> flipped = codestream;
    flipped[bit / 8] = static_cast<uint8_t>(flipped[bit / 8] ^ (1u << (bit % 8)));
    std::optional<JxlBasicInfo> after = basic_info(flipped);
    if (!after || !after->alpha_premultiplied) continue;
    // With the flag set back to its former value, the comparison of the whole structure asks
    // whether anything else changed. A bit that also altered the size or depth is passed over.
    after->alpha_premultiplied = before->alpha_premultiplied;
    if (std::memcmp(&*after, &*before, sizeof *after) == 0) return flipped;
  }
  ADD_FAILURE() << "no alpha flag found";
  return codestream;
}

}  // namespace

// Input is closed first because libjxl reports success only once it knows that no further frame
// will come. The encoder must therefore have all its frames and channel buffers before this call.
std::vector<uint8_t> jxl_encoder_output(JxlEncoder* encoder) {
  JxlEncoderCloseInput(encoder);
  std::vector<uint8_t> out(4096);
  uint8_t* next = out.data();
  size_t available = out.size();
  JxlEncoderStatus status;
  while ((status = JxlEncoderProcessOutput(encoder, &next, &available)) ==
         JXL_ENC_NEED_MORE_OUTPUT) {
    // Resizing may move the buffer, so the written count is taken first and the write pointer
    // rebuilt from it. A full 4096-byte buffer grows to 8192 with 4096 available.
    const size_t used = static_cast<size_t>(next - out.data());
    out.resize(out.size() * 2);
    next = out.data() + used;
    available = out.size() - used;
  }
  EXPECT_EQ(status, JXL_ENC_SUCCESS);
  out.resize(static_cast<size_t>(next - out.data()));
  return out;
}

// Builds the profile around a single AToB0 table, which leads from inks to Lab. The table's
// corners are found by treating each ink as taking away its RGB complement and converting that RGB
// colour to Lab.
std::vector<uint8_t> cmyk_profile_bytes() {
  // Lab of each corner of the ink cube (2 points an ink): device inks off sRGB white.
  std::unique_ptr<void, decltype(&cmsCloseProfile)> srgb(cmsCreate_sRGBProfile(), cmsCloseProfile);
  std::unique_ptr<void, decltype(&cmsCloseProfile)> lab(cmsCreateLab4Profile(nullptr),
                                                        cmsCloseProfile);
  std::unique_ptr<void, decltype(&cmsDeleteTransform)> to_lab(
      cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL,
                         INTENT_RELATIVE_COLORIMETRIC, 0),
      cmsDeleteTransform);
  std::vector<cmsUInt16Number> table;
  // The nesting order is the table's layout: Little CMS has the first input vary slowest, so cyan
  // is outermost and black innermost. Sixteen corners of three values make 48 entries.
  for (int c = 0; c < 2; ++c)
    for (int m = 0; m < 2; ++m)
      for (int y = 0; y < 2; ++y)
        for (int k = 0; k < 2; ++k) {
          // Full cyan alone gives (0, 1, 1); full black gives (0, 0, 0) whatever the other inks
          // are.
          const double rgb[3] = {(1.0 - c) * (1.0 - k), (1.0 - m) * (1.0 - k),
                                 (1.0 - y) * (1.0 - k)};
          cmsCIELab colour;
          cmsDoTransform(to_lab.get(), rgb, &colour, 1);
          cmsUInt16Number encoded_lab[3];
          // This is the version 4 encoding of Lab, where L* 100 becomes 0xFFFF, so it has to agree
          // with the profile version set below.
          cmsFloat2LabEncoded(encoded_lab, &colour);
          table.insert(table.end(), encoded_lab, encoded_lab + 3);
        }
  std::unique_ptr<void, decltype(&cmsCloseProfile)> profile(cmsCreateProfilePlaceholder(nullptr),
                                                            cmsCloseProfile);
  cmsSetProfileVersion(profile.get(), 4.3);
  cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
  cmsSetColorSpace(profile.get(), cmsSigCmykData);
  cmsSetPCS(profile.get(), cmsSigLabData);
  std::unique_ptr<cmsPipeline, decltype(&cmsPipelineFree)> pipeline(cmsPipelineAlloc(nullptr, 4, 3),
                                                                    cmsPipelineFree);
  // A lookup table is written between curves (identities here).
  cmsPipelineInsertStage(pipeline.get(), cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  // Four inputs with 2 points each lead to three outputs. Inserting a stage hands it to the
  // pipeline, so freeing the pipeline frees the stages too.
  cmsPipelineInsertStage(pipeline.get(), cmsAT_END,
                         cmsStageAllocCLut16bit(nullptr, 2, 4, 3, table.data()));
  cmsPipelineInsertStage(pipeline.get(), cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile.get(), cmsSigAToB0Tag, pipeline.get());
  cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
  std::unique_ptr<cmsMLU, decltype(&cmsMLUfree)> description(cmsMLUalloc(nullptr, 1), cmsMLUfree);
  cmsMLUsetASCII(description.get(), "en", "US", "Device inks");
  cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description.get());
  cmsUInt32Number size = 0;
  // The call without a buffer only works out the size, and the second one fills the bytes.
  cmsSaveProfileToMem(profile.get(), nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
  return bytes;
}

// Alpha is recognised by the component count: a fourth sample for RGB, a fifth for CMYK. The
// function returns void because gtest's ASSERT macros leave it with a plain return.
void write_jxl_form(const std::filesystem::path& path, const SampleImage& image, JxlForm form) {
  JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  const bool cmyk = form == JxlForm::kCmyk;
  // Besides being the number of colour samples, this is the position of alpha within a pixel: 3
  // after RGB, 4 after CMYK.
  const uint32_t colour = cmyk ? kColourChannels + 1 : kColourChannels;
  const bool alpha = image.components > colour;
  JxlBasicInfo basic;
  JxlEncoderInitBasicInfo(&basic);
  basic.xsize = image.width;
  basic.ysize = image.height;
  // JPEG XL has no four-channel colour, so CMYK also declares three, and black travels as an extra
  // channel.
  basic.num_color_channels = kColourChannels;
  basic.bits_per_sample = image.bits;
  // Eight exponent bits in a 32-bit sample describe an IEEE single-precision float; 0 stands for
  // integers.
  basic.exponent_bits_per_sample = image.floating ? 8 : 0;
  // Lossless coding needs this: otherwise libjxl converts the colours to its own XYB space and the
  // samples would not come back exactly.
  basic.uses_original_profile = JXL_TRUE;
  basic.num_extra_channels = (alpha ? 1 : 0) + (cmyk ? 1 : 0);
  basic.alpha_bits = alpha ? image.bits : 0;
  basic.alpha_exponent_bits = alpha ? basic.exponent_bits_per_sample : 0;
  ASSERT_EQ(JxlEncoderSetBasicInfo(encoder.get(), &basic), JXL_ENC_SUCCESS);
  // Alpha interleaved with the colours belongs to the first extra channel, so black moves to index
  // 1 when there is alpha.
  const uint32_t black_index = alpha ? 1 : 0;
  if (cmyk) {
    JxlExtraChannelInfo black;
    JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_BLACK, &black);
    black.bits_per_sample = image.bits;
    ASSERT_EQ(JxlEncoderSetExtraChannelInfo(encoder.get(), black_index, &black), JXL_ENC_SUCCESS);
    const std::vector<uint8_t> icc = cmyk_profile_bytes();
    ASSERT_EQ(JxlEncoderSetICCProfile(encoder.get(), icc.data(), icc.size()), JXL_ENC_SUCCESS);
  } else {
    JxlColorEncoding encoding;
    JxlColorEncodingSetToSRGB(&encoding, JXL_FALSE);
    ASSERT_EQ(JxlEncoderSetColorEncoding(encoder.get(), &encoding), JXL_ENC_SUCCESS);
  }
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
  JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  const JxlDataType type = image.floating     ? JXL_TYPE_FLOAT
                           : image.bits == 16 ? JXL_TYPE_UINT16
                                              : JXL_TYPE_UINT8;
  const double full = image.bits == 16 ? 65535.0 : 255.0;
  // The colour buffer (colours, then alpha) and the black one, as libjxl takes them.
  std::vector<uint8_t> colours, black;
  const uint32_t stored = kColourChannels + (alpha ? 1 : 0);
  for (size_t pixel = 0; pixel < size_t{image.width} * image.height; ++pixel) {
    const size_t at = pixel * image.components;
    for (uint32_t c = 0; c < stored; ++c) {
      // For CMYK with alpha, stored is 4: channels 0 to 2 read samples 0 to 2, and channel 3 reads
      // sample 4, stepping over the black at 3.
      const uint32_t from = c < kColourChannels ? c : colour;
      const double value = sample(image, at + from);
      // Inks are inverted, so an 8-bit ink of 0 is stored as 255. In the premultiplied form a
      // 16-bit colour of 40000 with alpha 32768 is stored as 20000; alpha itself goes in
      // unchanged.
      if (cmyk && c < kColourChannels)
        put(image, full - value, colours);
      else if (form == JxlForm::kPremultiplied && c < kColourChannels)
        put(image, value * sample(image, at + colour) / full, colours);
      else if (image.floating)
        colours.insert(colours.end(), image.bytes.begin() + static_cast<ptrdiff_t>((at + from) * 4),
                       image.bytes.begin() + static_cast<ptrdiff_t>((at + from) * 4 + 4));
      else
        put(image, value, colours);
    }
    if (cmyk) put(image, full - sample(image, at + kColourChannels), black);
  }
  const JxlPixelFormat format{stored, type, JXL_NATIVE_ENDIAN, 0};
  ASSERT_EQ(JxlEncoderAddImageFrame(settings, &format, colours.data(), colours.size()),
            JXL_ENC_SUCCESS);
  if (cmyk) {
    // The colour format can be reused here because libjxl ignores its channel count for an extra
    // channel and reads one sample a pixel.
    ASSERT_EQ(
        JxlEncoderSetExtraChannelBuffer(settings, &format, black.data(), black.size(), black_index),
        JXL_ENC_SUCCESS);
  }
  const std::vector<uint8_t> codestream = jxl_encoder_output(encoder.get());
  write_file_bytes(
      path, form == JxlForm::kPremultiplied ? declare_alpha_premultiplied(codestream) : codestream);
}

}  // namespace test_support
