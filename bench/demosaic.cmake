# Demosaicing speed on a 24-megapixel mosaic in megapixels/s: HiFi on one thread and on all
# processors, "v3 Detail+" on all processors.
add_executable(demosaic_bench ${CMAKE_CURRENT_LIST_DIR}/demosaic_bench.cpp)
target_link_libraries(demosaic_bench PRIVATE demosaic benchmark::benchmark)
