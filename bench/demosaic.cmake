# HiFi demosaicing speed: 24-megapixel mosaic, one thread and all processors, megapixels/s.
add_executable(demosaic_bench ${CMAKE_CURRENT_LIST_DIR}/demosaic_bench.cpp)
target_link_libraries(demosaic_bench PRIVATE demosaic benchmark::benchmark)
