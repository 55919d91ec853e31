# VC-5 decoding speed: the HERO7 sample's 12-megapixel stream to planes and mosaic, on one
# processor and on eight.
add_executable(bench_vc5 ${CMAKE_CURRENT_LIST_DIR}/vc5_bench.cpp)
target_link_libraries(bench_vc5 PRIVATE rawdecoder_loaders rawdecoder platform_dispatch
                      tests_support_writers benchmark::benchmark)
target_compile_definitions(bench_vc5 PRIVATE OR_SAMPLES_DIR="${OR_SAMPLES_DIR}")
