# The image window's responsiveness on a 20-megapixel kit-made raw in a 1600 x 1000 view.
add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
target_link_libraries(window_bench PRIVATE bench_raw app engine color settings platform_dispatch
                      platform_foundation tests_support benchmark::benchmark)
target_compile_definitions(window_bench PRIVATE OR_SAMPLES_DIR="${OR_SAMPLES_DIR}")
