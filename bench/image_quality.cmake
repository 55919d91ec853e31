# What a photographer sees first in the real camera samples: clipped highlights against the raw's
# own clipping, the chroma alternation of the image's outermost lines, and the black level
# against the masked samples. Prints figures; it times nothing.
add_executable(image_quality_bench ${CMAKE_CURRENT_LIST_DIR}/image_quality_bench.cpp)
target_link_libraries(image_quality_bench PRIVATE bench_raw app engine rawdecoder settings
                      tests_support PkgConfig::LIBRAW)
target_compile_definitions(image_quality_bench PRIVATE OR_SAMPLES_DIR="${OR_SAMPLES_DIR}"
                           OR_BUILT_RESOURCES_DIR="${PROJECT_BINARY_DIR}/resources")
add_dependencies(image_quality_bench application_profiles)
