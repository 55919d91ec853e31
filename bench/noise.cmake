# Noise reduction on natural photographs with Poisson-Gaussian noise added in linear light:
# PSNR before and after each setting, time per megapixel, and the default setting's share of
# the batch road on a 24-megapixel raw.
add_executable(noise_bench ${CMAKE_CURRENT_LIST_DIR}/noise_bench.cpp)
target_link_libraries(noise_bench PRIVATE bench_raw app engine rawdecoder settings platform_dispatch
                      tests_support tests_support_writers)
target_compile_definitions(noise_bench PRIVATE OR_SAMPLES_DIR="${OR_SAMPLES_DIR}")
