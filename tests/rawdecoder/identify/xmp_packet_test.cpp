#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rawdecoder/identify/xmp_packet.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

class XmpPacket : public ::testing::Test {
 protected:
  void read(const std::string& properties, const std::string& attributes = "") {
    const std::string packet =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
        "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" " +
        attributes + ">\n" + properties +
        "\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    set_packet(packet);
    read_xmp_packet(&info_);
  }
  void set_packet(const std::string& packet) {
    HeapArray<uint8_t> bytes = heap_array_zeroed<uint8_t>(packet.size());
    std::memcpy(bytes.get(), packet.data(), packet.size());
    replace_block(info_.metadata.xmp_data, std::move(bytes));
    info_.metadata.xmp_data_length = static_cast<uint32_t>(packet.size());
  }
  DefaultedRecord record_;
  _QVImageInfo& info_ = record_.info;
};

TEST_F(XmpPacket, TakesTiffAndExifProperties) {
  read(
      "<tiff:Make>Canon</tiff:Make>\n"
      "<tiff:Model>EOS 5D Mark IV</tiff:Model>\n"
      "<exif:ISOSpeedRatings><rdf:Seq><rdf:li>400</rdf:li><rdf:li>800</rdf:li></rdf:Seq>"
      "</exif:ISOSpeedRatings>\n"
      "<exif:FocalLength>28/10</exif:FocalLength>\n"
      "<exif:ExposureBiasValue>-1/3</exif:ExposureBiasValue>\n"
      "<exif:ApertureValue>4970854/1000000</exif:ApertureValue>\n"
      "<exif:ShutterSpeedValue>8/1</exif:ShutterSpeedValue>\n"
      "<exif:ExposureMode>1</exif:ExposureMode>\n"
      "<exif:DateTimeOriginal>2019-06-01T08:30:15.35</exif:DateTimeOriginal>");
  EXPECT_STREQ(info_.metadata.full_make, "Canon");
  EXPECT_STREQ(info_.metadata.full_model, "EOS5DMarkIV");
  EXPECT_EQ(info_.metadata.iso_speed[0], 400u);
  EXPECT_EQ(info_.metadata.focal_length[0], 28u);
  EXPECT_EQ(info_.metadata.focal_length[1], 10u);
  EXPECT_EQ(info_.metadata.exposure_bias[0], -1);
  EXPECT_EQ(info_.metadata.exposure_bias[1], 3);
  EXPECT_EQ(info_.metadata.aperture[0], 4970854u);
  EXPECT_EQ(info_.metadata.shutter_speed[0], 8);
  EXPECT_EQ(info_.metadata.exposure_mode, 1);
  EXPECT_STREQ(info_.metadata.date_time_org, "2019:06:01 08:30:15");
}

TEST_F(XmpPacket, RationalsWithoutDenominatorAndZeroIntegersAreNotStored) {
  info_.metadata.focal_length[0] = 5;
  info_.metadata.focal_length[1] = 1;
  info_.metadata.iso_speed[0] = 200;
  read(
      "<exif:FocalLength>28</exif:FocalLength><exif:ExposureBiasValue>28/</exif:ExposureBiasValue>"
      "<exif:ISOSpeedRatings><rdf:Seq><rdf:li>0</rdf:li></rdf:Seq></exif:ISOSpeedRatings>"
      "<exif:ExposureMode>0</exif:ExposureMode>"
      "<exif:DateTimeOriginal>2019-06-01</exif:DateTimeOriginal>");
  EXPECT_EQ(info_.metadata.focal_length[0], 5u);
  EXPECT_EQ(info_.metadata.exposure_bias[1], 0);
  EXPECT_EQ(info_.metadata.iso_speed[0], 200u);
  EXPECT_EQ(info_.metadata.exposure_mode, kExifShortAbsent);
  EXPECT_STREQ(info_.metadata.date_time_org, "") << "a short date leaves the field";
}

TEST_F(XmpPacket, AttributesAndOtherPrefixesAreNotSeen) {
  read("<xmpTIFF:Make xmlns:xmpTIFF=\"http://ns.adobe.com/tiff/1.0/\">Other</xmpTIFF:Make>",
       "tiff:Model=\"Attr\"");
  EXPECT_STREQ(info_.metadata.full_make, "");
  EXPECT_STREQ(info_.metadata.full_model, "");
}

TEST_F(XmpPacket, DeepElementsAreFoundAndTheLastWins) {
  read(
      "<rdf:Bag><rdf:li><tiff:Make>First</tiff:Make></rdf:li></rdf:Bag>"
      "<tiff:Make>Second</tiff:Make>");
  EXPECT_STREQ(info_.metadata.full_make, "Second");
}

TEST_F(XmpPacket, NamesAreStoredInMacRomanWhenTheyFit) {
  read("<tiff:Make>M\xC3\xBCller</tiff:Make>");
  EXPECT_STREQ(info_.metadata.full_make, "M\x9Fller");
  read("<tiff:Make>\xE6\x97\xA5\xE6\x9C\xAC</tiff:Make>");
  EXPECT_STREQ(info_.metadata.full_make, "M\x9Fller")
      << "a name Mac OS Roman cannot write is not taken";
  read("<tiff:Make>" + std::string(64, 'x') + "</tiff:Make>");
  EXPECT_STREQ(info_.metadata.full_make, "M\x9Fller")
      << "a name longer than the field is not taken";
}

TEST_F(XmpPacket, MalformedPacketChangesNothing) {
  set_packet("<x:xmpmeta><tiff:Make>Canon</tiff:Make>");
  read_xmp_packet(&info_);
  EXPECT_STREQ(info_.metadata.full_make, "");
  set_packet(std::string(300, '<'));
  read_xmp_packet(&info_);
  EXPECT_STREQ(info_.metadata.full_make, "");
}

}  // namespace
