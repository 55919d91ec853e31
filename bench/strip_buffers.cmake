# Strip-parallel buffer conversions on a 24-megapixel image, one processor and all of them.
add_executable(strip_buffers_bench ${CMAKE_CURRENT_LIST_DIR}/strip_buffers_bench.cpp)
target_link_libraries(strip_buffers_bench PRIVATE engine platform_dispatch benchmark::benchmark)
