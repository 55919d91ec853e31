# Demosaicing quality: the sample photographs mosaicked in linear light (RGGB and X-Trans) and
# demosaiced by every method code, colour PSNR against the photographs next to bilinear
# interpolation, and the time per megapixel.
add_executable(demosaic_quality_bench ${CMAKE_CURRENT_LIST_DIR}/demosaic_quality_bench.cpp)
target_link_libraries(demosaic_quality_bench PRIVATE demosaic tests_support_writers)
target_compile_definitions(demosaic_quality_bench PRIVATE OR_SAMPLES_DIR="${OR_SAMPLES_DIR}")
