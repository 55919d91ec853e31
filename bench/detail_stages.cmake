# Sharpening, black-and-white mixer, vibrance, highlight/shadow and clarity stages on a 24-megapixel
# image, one processor and eight.
add_executable(detail_stages_bench ${CMAKE_CURRENT_LIST_DIR}/detail_stages_bench.cpp)
target_link_libraries(detail_stages_bench PRIVATE engine platform_dispatch benchmark::benchmark)
