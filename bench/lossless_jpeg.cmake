# Lossless-JPEG decoding speed on a 24-megapixel frame made by the test kit's encoder.
add_executable(bench_lossless_jpeg ${CMAKE_CURRENT_LIST_DIR}/lossless_jpeg_bench.cpp)
target_link_libraries(bench_lossless_jpeg PRIVATE rawdecoder_loaders rawdecoder tests_support
                      benchmark::benchmark)
