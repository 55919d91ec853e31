# The batch road on a 24-megapixel kit-made raw: time per stage and peak memory.
add_library(bench_raw STATIC ${CMAKE_CURRENT_LIST_DIR}/bench_raw.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/bench_services.cpp)
target_include_directories(bench_raw PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(bench_raw PRIVATE tests_support_writers PUBLIC app color engine)

add_executable(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(render_bench PRIVATE bench_raw app engine color rawdecoder settings
                      platform_dispatch platform_foundation tests_support benchmark::benchmark)
