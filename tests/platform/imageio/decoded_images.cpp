/*
 * Decodes an image file into interleaved RGB samples, its dimensions, its bit depth and any
 * embedded ICC profile. decode_image_file picks one reader by extension; that reader fills a local
 * DecodedImage and returns it, or leaves through fail with a reason and no image. The PNG and JPEG
 * readers are split in two because their libraries report errors by longjmp: the outer function
 * owns the library structs and the inner one holds the jump target. heic_metadata stands apart,
 * opening a file as read_heic does but returning metadata blocks, and an empty list on failure. No
 * state is kept between calls.
 */
#include "tests/platform/imageio/decoded_images.h"

#include <jpeglib.h>
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <libheif/heif.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstring>
#include <memory>

#include "tests/support/temp_file.h"

namespace test_support {
namespace {

using Result = std::optional<DecodedImage>;

// Lets a reader record its reason and leave in one return statement. A null error pointer is
// allowed and drops the reason.
Result fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return std::nullopt;
}

Result read_tiff(const std::filesystem::path& path, std::string* error) {
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "r"), TIFFClose);
  if (!tiff) return fail(error, "libtiff cannot open the file");
  // Starting from zero makes a bit depth or sample count that libtiff does not deliver fail the
  // check below.
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (samples != 3 || (bits != 8 && bits != 16)) return fail(error, "not 8 or 16-bit RGB");
  DecodedImage image{width, height, bits, {}, {}};
  // Widening to size_t first keeps the product out of 32-bit arithmetic: 40000 x 40000 x 3 is 4.8
  // billion, more than a uint32_t holds.
  image.rgb.resize(size_t{width} * height * 3);
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff.get())));
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff.get(), row.data(), y, 0) < 0) return fail(error, "bad scanline");
    // Counts samples, not pixels, so one pass covers red, green and blue in their stored order.
    for (uint32_t i = 0; i < width * 3; ++i) {
      uint16_t v = row[i];
      // Sample i of a 16-bit row starts at byte i * 2. libtiff has already put the samples in host
      // byte order, so a plain copy is enough; 8-bit rows keep the value taken above.
      if (bits == 16) std::memcpy(&v, row.data() + i * 2, 2);
      image.rgb[size_t{y} * width * 3 + i] = v;
    }
  }
  uint32_t icc_size = 0;
  void* icc = nullptr;
  // The profile memory belongs to the TIFF handle, so it is copied before the handle closes on
  // return.
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &icc_size, &icc) && icc != nullptr) {
    image.icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + icc_size);
  }
  return image;
}

// The setjmp frame of libpng's error exit; false after an error.
bool read_png_rows(png_structp read, png_infop info, FILE* file, DecodedImage& image) {
  // Must run before the png_ calls below: an error in one of them jumps back here, where setjmp
  // then returns non-zero.
  if (setjmp(png_jmpbuf(read)) != 0) return false;
  png_init_io(read, file);
  png_read_info(read, info);
  image.width = png_get_image_width(read, info);
  image.height = png_get_image_height(read, info);
  image.bits = png_get_bit_depth(read, info);
  // No libpng transformations are requested, so rows arrive as stored. Palette, grey and alpha
  // images are turned away here because the loop below counts on exactly three samples per pixel.
  if (png_get_color_type(read, info) != PNG_COLOR_TYPE_RGB || image.bits < 8) return false;
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  // The profile pointer refers to memory held by the info struct, which read_png destroys
  // afterwards, hence the copy.
  if (png_get_iCCP(read, info, &name, &compression, &profile, &length)) {
    image.icc.assign(profile, profile + length);
  }
  std::vector<uint8_t> row(png_get_rowbytes(read, info));
  image.rgb.resize(static_cast<size_t>(image.width * image.height * 3));
  for (int64_t y = 0; y < image.height; ++y) {
    png_read_row(read, row.data(), nullptr);
    for (int64_t i = 0; i < image.width * 3; ++i) {
      // PNG stores 16-bit samples high byte first, so bytes 0x12 0x34 become 0x1234 on any host.
      image.rgb[static_cast<size_t>(y * image.width * 3 + i)] =
          image.bits == 16 ? static_cast<uint16_t>(row[i * 2] << 8 | row[i * 2 + 1]) : row[i];
    }
  }
  return true;
}

Result read_png(const std::filesystem::path& path, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return fail(error, "cannot open");
  // The null arguments keep libpng's own handlers, whose error path ends in the longjmp that
  // read_png_rows catches.
  png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(read);
  DecodedImage image;
  const bool ok = read_png_rows(read, info, file, image);
  // Runs for success and failure alike, since a jump comes back as a false return; the result is
  // looked at only after the structs and the file are released.
  png_destroy_read_struct(&read, &info, nullptr);
  std::fclose(file);
  if (!ok) return fail(error, "libpng cannot read RGB");
  return image;
}

// The base must stay the first member: libjpeg knows only the jpeg_error_mgr pointer, and
// jpeg_fail casts that pointer back to the whole struct to find the jump buffer.
struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which would end the process. libjpeg expects this handler
// not to return, so it jumps to the frame set in read_jpeg_rows.
void jpeg_fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// The setjmp frame of libjpeg's error exit; false after an error.
bool read_jpeg_rows(jpeg_decompress_struct& info, JpegErrors& errors,
                    const std::vector<uint8_t>& bytes, DecodedImage& image) {
  if (setjmp(errors.jump) != 0) return false;
  // The decoder reads straight from the caller's bytes, which must outlive the decompression.
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  // ICC profiles travel in APP2 markers, which libjpeg discards unless told to keep them. This has
  // to precede jpeg_read_header, or jpeg_read_icc_profile finds nothing.
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  JOCTET* icc = nullptr;
  unsigned int icc_size = 0;
  // libjpeg joins the profile's marker segments into one malloc'd buffer that the caller must
  // free.
  if (jpeg_read_icc_profile(&info, &icc, &icc_size)) {
    image.icc.assign(icc, icc + icc_size);
    std::free(icc);
  }
  // Belongs between the two calls around it: reading the header sets a default output colour
  // space, and starting decompression fixes the choice.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.width = info.output_width;
  image.height = info.output_height;
  std::vector<uint8_t> row(static_cast<size_t>(image.width * 3));
  // jpeg_read_scanlines advances output_scanline itself, which is what ends this loop.
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    image.rgb.insert(image.rgb.end(), row.begin(), row.end());
  }
  jpeg_finish_decompress(&info);
  return true;
}

Result read_jpeg(const std::filesystem::path& path, std::string* error) {
  const std::vector<uint8_t> bytes = read_file_bytes(path);
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  // jpeg_std_error fills in every default handler, so the override must come after it. Both
  // precede jpeg_create_decompress, which can already report errors.
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jpeg_fail;
  jpeg_create_decompress(&info);
  DecodedImage image;
  const bool ok = read_jpeg_rows(info, errors, bytes, image);
  jpeg_destroy_decompress(&info);
  if (!ok) return fail(error, "libjpeg cannot read the file");
  return image;
}

// Runs the decoder as an event loop: each call to JxlDecoderProcessInput stops at something to
// collect or supply, and the loop ends only at success or at a status not handled here.
Result read_jxl(const std::filesystem::path& path, std::string* error) {
  const std::vector<uint8_t> bytes = read_file_bytes(path);
  JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  JxlDecoderSubscribeEvents(decoder.get(),
                            JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
  JxlDecoderSetInput(decoder.get(), bytes.data(), bytes.size());
  // Marks the bytes as the whole input. A request for more would reach the default case and fail.
  JxlDecoderCloseInput(decoder.get());
  // Three native-endian 16-bit channels with no row padding match the layout of the rgb vector, so
  // the decoder can write into it directly.
  const JxlPixelFormat format{3, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
  JxlBasicInfo info{};
  DecodedImage image;
  for (;;) {
    switch (JxlDecoderProcessInput(decoder.get())) {
      case JXL_DEC_BASIC_INFO:
        JxlDecoderGetBasicInfo(decoder.get(), &info);
        image.width = info.xsize;
        image.height = info.ysize;
        image.bits = info.bits_per_sample;
        break;
      case JXL_DEC_COLOR_ENCODING: {
        JxlColorEncoding encoding{};
        // A declared colour encoding has no profile of the writer's own.
        if (JxlDecoderGetColorAsEncodedProfile(decoder.get(), nullptr,
                                               JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                               &encoding) == JXL_DEC_SUCCESS) {
          break;
        }
        // The size is asked for first, so that the buffer can be made to fit before the profile is
        // written.
        size_t size = 0;
        if (JxlDecoderGetICCProfileSize(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                        &size) == JXL_DEC_SUCCESS) {
          image.icc.resize(size);
          JxlDecoderGetColorAsICCProfile(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                         image.icc.data(), size);
        }
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
        // Basic info arrives before this event, so width and height are already set.
        image.rgb.resize(static_cast<size_t>(image.width * image.height * 3));
        // The buffer size is given in bytes, two per sample.
        JxlDecoderSetImageOutBuffer(decoder.get(), &format, image.rgb.data(), image.rgb.size() * 2);
        break;
      case JXL_DEC_FULL_IMAGE:
        break;
      case JXL_DEC_SUCCESS:
        // The decoder hands out 16-bit samples; bring 8-bit files back to their own scale.
        if (image.bits == 8) {
          // An 8-bit value n comes out as n * 257, and this rounds it back to n: 200 arrives as
          // 51400, and (51400 * 255 + 32767) / 65535 is 200. The largest product still fits in 32
          // bits.
          for (uint16_t& v : image.rgb) v = static_cast<uint16_t>((v * 255u + 32767u) / 65535u);
        }
        return image;
      default:
        return fail(error, "libjxl cannot decode the file");
    }
  }
}

Result read_heic(const std::filesystem::path& path, std::string* error) {
  // The context reads these bytes without copying them. Declared first, they are destroyed last,
  // after the context and handle.
  const std::vector<uint8_t> bytes = read_file_bytes(path);
  std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                 heif_context_free);
  heif_image_handle* handle = nullptr;
  if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr)
              .code != heif_error_Ok ||
      heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok) {
    return fail(error, "libheif cannot read the file");
  }
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> owned(
      handle, heif_image_handle_release);
  DecodedImage image;
  const size_t icc_size = heif_image_handle_get_raw_color_profile_size(handle);
  if (icc_size > 0) {
    image.icc.resize(icc_size);
    heif_image_handle_get_raw_color_profile(handle, image.icc.data());
  }
  heif_image* decoded = nullptr;
  // This interleaved format holds 8 bits per channel, so image.bits keeps its default of 8
  // whatever depth the file has.
  if (heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
          .code != heif_error_Ok) {
    return fail(error, "libheif cannot decode the image");
  }
  std::unique_ptr<heif_image, void (*)(const heif_image*)> pixels(decoded, heif_image_release);
  image.width = heif_image_get_width(decoded, heif_channel_interleaved);
  image.height = heif_image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  for (int64_t y = 0; y < image.height; ++y) {
    // Rows lie stride bytes apart, which may exceed their pixel data. At width 100 and stride 320,
    // 300 bytes are copied and 20 skipped.
    image.rgb.insert(image.rgb.end(), plane + y * stride, plane + y * stride + image.width * 3);
  }
  return image;
}

Result read_jp2(const std::filesystem::path& path, std::string* error) {
  std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(
      opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE), opj_stream_destroy);
  std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_decompress(OPJ_CODEC_JP2),
                                                             opj_destroy_codec);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_image_t* decoded = nullptr;
  if (!stream || !codec || !opj_setup_decoder(codec.get(), &parameters) ||
      !opj_read_header(stream.get(), codec.get(), &decoded)) {
    return fail(error, "OpenJPEG cannot read the header");
  }
  // Takes ownership as soon as the header is read, so that a failed decode below also frees the
  // image.
  std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> owned(decoded, opj_image_destroy);
  if (!opj_decode(codec.get(), stream.get(), decoded) ||
      !opj_end_decompress(codec.get(), stream.get()) || decoded->numcomps != 3) {
    return fail(error, "OpenJPEG cannot decode three components");
  }
  DecodedImage image;
  image.width = decoded->comps[0].w;
  image.height = decoded->comps[0].h;
  image.bits = static_cast<int>(decoded->comps[0].prec);
  if (decoded->icc_profile_buf != nullptr) {
    image.icc.assign(decoded->icc_profile_buf, decoded->icc_profile_buf + decoded->icc_profile_len);
  }
  image.rgb.resize(static_cast<size_t>(image.width * image.height * 3));
  for (int64_t i = 0; i < image.width * image.height; ++i) {
    for (int c = 0; c < 3; ++c) {
      // OpenJPEG keeps each component in its own plane of ints; this interleaves them. Green of
      // pixel 5 comes from comps[1].data[5] and lands at index 16.
      image.rgb[static_cast<size_t>(i * 3 + c)] = static_cast<uint16_t>(decoded->comps[c].data[i]);
    }
  }
  return image;
}

// Builds the number from the most significant byte down, for up to 8 bytes: 0x01 0x02 gives 258.
// Reading past the end throws std::out_of_range from at() rather than touching foreign memory.
uint64_t big_endian(const std::vector<uint8_t>& bytes, uint64_t at, int size) {
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v = v << 8 | bytes.at(at + static_cast<uint64_t>(i));
  return v;
}

// Walks the document's sections in their fixed order. Each variable section starts with its own
// length, so `at` can step over those not needed until it reaches the merged image's planes.
Result read_psd(const std::filesystem::path& path, std::string* error) {
  const std::vector<uint8_t> bytes = read_file_bytes(path);
  if (bytes.size() < 26 || std::memcmp(bytes.data(), "8BPS", 4) != 0) return fail(error, "no 8BPS");
  // Version 2 is the large-document form, whose layer section has an 8-byte length instead of 4.
  const bool psb = big_endian(bytes, 4, 2) == 2;
  DecodedImage image;
  image.height = static_cast<int64_t>(big_endian(bytes, 14, 4));
  image.width = static_cast<int64_t>(big_endian(bytes, 18, 4));
  image.bits = static_cast<int>(big_endian(bytes, 22, 2));
  uint64_t at = 26;
  // The 4 accounts for the length field itself: an empty section moves `at` from 26 to 30.
  at += 4 + big_endian(bytes, at, 4);  // colour mode data
  const uint64_t resources_end = at + 4 + big_endian(bytes, at, 4);
  // Twelve bytes is the smallest resource block: 4 of signature, 2 of id, 2 for an empty padded
  // name and 4 of size.
  for (uint64_t r = at + 4; r + 12 <= resources_end;) {
    const uint64_t id = big_endian(bytes, r + 4, 2);
    const uint64_t name = big_endian(bytes, r + 6, 1);
    // The name is a length byte plus text, padded to an even total: length 0 takes 2 bytes, 3
    // takes 4, and 4 takes 6.
    const uint64_t data = r + 6 + ((name + 2) & ~uint64_t{1});
    const uint64_t size = big_endian(bytes, data, 4);
    if (id == 0x040F)
      image.icc.assign(bytes.begin() + static_cast<int64_t>(data + 4),
                       bytes.begin() + static_cast<int64_t>(data + 4 + size));
    // Resource data is padded to an even length too, so 5 bytes of data occupy 6.
    r = data + 4 + size + size % 2;
  }
  // Continues from the declared end of the section, wherever the loop over its blocks stopped.
  at = resources_end;
  at += (psb ? 8 : 4) + big_endian(bytes, at, psb ? 8 : 4);  // layer and mask information
  // Zero means raw samples, the only form the plane arithmetic below can index.
  if (big_endian(bytes, at, 2) != 0) return fail(error, "compressed planes");
  at += 2;
  const int sample_bytes = image.bits / 8;
  const uint64_t plane = static_cast<uint64_t>(image.width * image.height);
  // Checks the whole extent before the samples are allocated. For 100 x 50 pixels at 16 bits, that
  // is 5000 * 3 * 2 = 30000 bytes after `at`.
  if (at + plane * 3 * static_cast<uint64_t>(sample_bytes) > bytes.size()) {
    return fail(error, "planes cut short");
  }
  image.rgb.resize(plane * 3);
  for (int c = 0; c < 3; ++c) {
    for (uint64_t i = 0; i < plane; ++i) {
      // The planes follow one another, all red first. With 5000 pixels per plane, green of pixel 2
      // is sample 5002, at 16 bits byte 10004 after `at`, and goes to rgb[7].
      image.rgb[i * 3 + static_cast<uint64_t>(c)] = static_cast<uint16_t>(big_endian(
          bytes, at + (static_cast<uint64_t>(c) * plane + i) * sample_bytes, sample_bytes));
    }
  }
  return image;
}

}  // namespace

std::optional<DecodedImage> decode_image_file(const std::filesystem::path& path,
                                              std::string* error) {
  // The match is exact and case-sensitive, so ".TIF", ".tiff" and ".jpeg" all end at the final
  // failure.
  const std::string extension = path.extension().string();
  if (extension == ".tif") return read_tiff(path, error);
  if (extension == ".png") return read_png(path, error);
  if (extension == ".jpg") return read_jpeg(path, error);
  if (extension == ".jxl") return read_jxl(path, error);
  if (extension == ".heic") return read_heic(path, error);
  if (extension == ".jp2") return read_jp2(path, error);
  if (extension == ".psd" || extension == ".psb") return read_psd(path, error);
  return fail(error, "no reader for " + extension);
}

// An unreadable file and a file without matching items both give an empty list, so callers cannot
// tell them apart by the result.
std::vector<std::vector<uint8_t>> heic_metadata(const std::filesystem::path& path,
                                                const std::string& type) {
  const std::vector<uint8_t> bytes = read_file_bytes(path);
  std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                 heif_context_free);
  heif_image_handle* handle = nullptr;
  std::vector<std::vector<uint8_t>> blocks;
  if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr)
              .code != heif_error_Ok ||
      heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok) {
    return blocks;
  }
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> owned(
      handle, heif_image_handle_release);
  // At most 16 blocks are returned, the limit also passed to libheif below.
  heif_item_id ids[16];
  const int count = heif_image_handle_get_list_of_metadata_block_IDs(handle, type.c_str(), ids, 16);
  for (int i = 0; i < count; ++i) {
    // Each block is sized from the item's declared size before libheif writes into it.
    std::vector<uint8_t> block(heif_image_handle_get_metadata_size(handle, ids[i]));
    heif_image_handle_get_metadata(handle, ids[i], block.data());
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace test_support
