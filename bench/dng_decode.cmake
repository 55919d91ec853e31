# DNG decoding speed through the toolkit: a kit-made 24-megapixel lossless-JPEG DNG read by the
# raw bridge, and the Blackmagic sample, on one processor and on all of them, megapixels/s.
add_executable(bench_dng_decode ${CMAKE_CURRENT_LIST_DIR}/dng_decode_bench.cpp)
target_link_libraries(bench_dng_decode PRIVATE rawdecoder_dng_bridge rawdecoder
                      platform_dispatch dng_test_files benchmark::benchmark)
target_compile_definitions(bench_dng_decode PRIVATE OR_SAMPLES_DIR="${OR_SAMPLES_DIR}")
