# Noise reduction on natural photographs with Poisson-Gaussian noise added in linear light:
# PSNR before and after each setting, time per megapixel, and the time of a 24-megapixel image.
add_executable(noise_bench ${CMAKE_CURRENT_LIST_DIR}/noise_bench.cpp)
target_link_libraries(noise_bench PRIVATE engine rawdecoder platform_dispatch tests_support_writers)
target_compile_definitions(noise_bench PRIVATE OR_SAMPLES_DIR="${OR_SAMPLES_DIR}")
