// Kit-made Leaf MOS files through the open entry and the loader: the metadata's names, balance,
// trims, orientation and tone curve, and the samples of the tile.
#include "rawdecoder/identify/leaf_identification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "tests/rawdecoder/leaf_mos_fixture.h"
#include "tests/rawdecoder/loaders/kit_file_checks.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/temp_file.h"

namespace {

using leaf_fixtures::MosSpec;

// Follows one kit file from open to loaded samples in both byte orders. Names, balance, angle and
// tone curve come from the maker's metadata, so a byte order slip there would show even if the
// samples were right.
TEST(LeafMosFiles, OpenWithTheirMetadataAndLoadTheirSamples) {
  for (auto order : {test_support::ByteOrder::little, test_support::ByteOrder::big}) {
    MosSpec spec;
    spec.order = order;
    const std::vector<uint16_t> samples = leaf_fixtures::mos_samples(spec);
    const test_support::TempFile file(leaf_fixtures::write_mos(spec, samples), ".MOS");
    loader_tests::IdentifiedDng mos(file.path());
    ASSERT_TRUE(mos.opened());
    EXPECT_STREQ(mos->metadata.make, "Leaf");
    EXPECT_STREQ(mos->metadata.model, "Aptus 75");
    EXPECT_EQ(mos->load_raw, load_unpacked_16bit_raw);
    EXPECT_EQ(mos->levels.maximum, 16383);
    EXPECT_EQ(mos->filters, 0x94949494u);
    EXPECT_FLOAT_EQ(mos->colour.camera_red, 2.0f);
    EXPECT_FLOAT_EQ(mos->colour.camera_blue, 1.25f);
    EXPECT_FLOAT_EQ(mos->colour.daylight_red, 1.284082f);
    EXPECT_EQ(mos->leaf.leaf_img_angle, 90);
    EXPECT_EQ(mos->geometry.left_trim, 6);
    EXPECT_EQ(mos->geometry.top_trim, 5);
    EXPECT_EQ(mos->leaf.leaf_tone_curve_npts, 3);
    // Stops the test before the next line would read through a null pointer.
    ASSERT_NE(mos->leaf.leaf_tone_curve_out_pts, nullptr);
    EXPECT_EQ(mos->leaf.leaf_tone_curve_out_pts[1], 3000);
    ASSERT_TRUE(mos.load(mos->load_raw));
    ASSERT_EQ(mos->error_code, 0);
    // The loader must leave the sample values alone, since the white level of 16383 is reported
    // separately.
    EXPECT_EQ(mos.cfa(), samples);
  }
}

// The ISO value is taken from the XMP packet, while the model comes from the Leaf metadata. A
// damaged packet may therefore cost the ISO, which stays 0, but must not stop the open or disturb
// the name.
TEST(LeafMosFiles, TakeTheirXmpPacketAndPassOverOneThatDoesNotParse) {
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
      "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"><exif:ISOSpeedRatings><rdf:Seq><rdf:li>400"
      "</rdf:li></rdf:Seq></exif:ISOSpeedRatings></rdf:Description></rdf:RDF></x:xmpmeta>";
  for (const bool broken : {false, true}) {
    MosSpec spec;
    // Cutting the packet in half loses the closing tags, so it is no longer well-formed XML.
    spec.xmp = broken ? packet.substr(0, packet.size() / 2) : packet;
    const test_support::TempFile file(
        leaf_fixtures::write_mos(spec, leaf_fixtures::mos_samples(spec)), ".MOS");
    loader_tests::IdentifiedDng mos(file.path());
    ASSERT_TRUE(mos.opened());
    EXPECT_STREQ(mos->metadata.model, "Aptus 75");
    EXPECT_EQ(mos->metadata.iso_speed[0], broken ? 0u : 400u);
  }
}

// The kit file is built complete and handed over as bytes, and the helper does the shortening.
// Loading must then report an error.
TEST(LeafMosFiles, CutInsideTheirTileFailToLoad) {
  const MosSpec spec;
  loader_tests::expect_cut_kit_file_fails(
      leaf_fixtures::write_mos(spec, leaf_fixtures::mos_samples(spec)), ".MOS");
}

// A back without a colour filter holds RGB in bands, under the name the maker gave such backs.
TEST(LeafRules, AnRgbBackLoadsItsBands) {
  _QVImageInfo info;
  clear_image_info(&info);
  copy_text(info.metadata.make, "Leaf");
  copy_text(info.metadata.model, "Valeo 22");
  // This is what selects the RGB branch, so it has to be set before the rules run. The given name
  // "Valeo 22" is then replaced by "Volare" in both name fields.
  info.filters = kFiltersNone;
  apply_leaf_rules(&info);
  EXPECT_EQ(info.load_raw, load_banded_rgb_16bit_raw);
  EXPECT_EQ(info.levels.maximum, 65535);
  EXPECT_EQ(info.no_cfa_used, 1);
  EXPECT_STREQ(info.metadata.model, "Volare");
  EXPECT_STREQ(info.metadata.full_model, "Volare");
  EXPECT_EQ(info.identification_complete, 1);
  // The record is a plain local, so it is released by hand. The checks above are all EXPECT, which
  // continue after a failure, so this line is always reached.
  release_image_info(&info);
}

}  // namespace
