# Export writers: a 24-megapixel 16-bit image written in every export format, time and size.
add_executable(export_bench ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
target_link_libraries(export_bench PRIVATE export platform_icc benchmark::benchmark)
