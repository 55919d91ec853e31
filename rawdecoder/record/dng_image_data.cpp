#include "rawdecoder/record/dng_image_data.h"

#include "rawdecoder/record/record_heap.h"

DngImageDataPtr create_dng_image_data() {
  return DngImageDataPtr(heap_object_zeroed<_DNG_ImageData>().release());
}

void release_dng_image_data(_DNG_ImageData*& data) {
  if (data == nullptr) return;
  release_block(data->unique_camera_model);
  release_block(data->spare_text);
  release_block(data->linearization_table);
  release_block(data->black_level_short);
  release_block(data->black_level_long);
  release_block(data->black_level_rational);
  release_block(data->black_level_delta_h);
  release_block(data->black_level_delta_v);
  release_block(data->color_matrix1);
  release_block(data->color_matrix2);
  release_block(data->camera_calibration1);
  release_block(data->camera_calibration2);
  release_block(data->analog_balance);
  release_block(data->as_shot_neutral);
  release_block(data->as_shot_neutral_short);
  release_block(data);
}

bool store_dng_matrix(_TIFFSRational*& slot, std::span<const _TIFFSRational> values) {
  return replace_padded_copy(slot, values, kDngMatrixValueCount);
}

bool store_dng_balance(_TIFFRational*& slot, std::span<const _TIFFRational> values) {
  return replace_padded_copy(slot, values, kDngBalanceValueCount);
}

bool store_dng_balance(uint16_t*& slot, std::span<const uint16_t> values) {
  return replace_padded_copy(slot, values, kDngBalanceValueCount);
}
