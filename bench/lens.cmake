# The lens warps on a 24-megapixel image, one processor and eight.
add_executable(lens_bench ${CMAKE_CURRENT_LIST_DIR}/lens_bench.cpp)
target_link_libraries(lens_bench PRIVATE lens platform_dispatch benchmark::benchmark)
