# The uncompressed DNG loaders and the lossless-JPEG tile loaders on small files described by a
# header of record fields. Seeds: one small frame per loader in strips and tiles (written at
# build time), and the hostile files.
set(dng_loaders_seeds "${CMAKE_CURRENT_BINARY_DIR}/dng_loaders_seeds")
add_executable(fuzz_dng_loaders_seed_writer ${CMAKE_CURRENT_LIST_DIR}/dng_loaders_seeds.cpp)
target_link_libraries(fuzz_dng_loaders_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${dng_loaders_seeds}/cfa16_strip"
                   COMMAND fuzz_dng_loaders_seed_writer "${dng_loaders_seeds}"
                   DEPENDS fuzz_dng_loaders_seed_writer
                   COMMENT "Writing the dng_loaders fuzz seeds")
add_custom_target(fuzz_dng_loaders_seeds ALL DEPENDS "${dng_loaders_seeds}/cfa16_strip")

or_add_fuzz_target(NAME dng_loaders
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/dng_loaders.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${dng_loaders_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_dng_loaders fuzz_dng_loaders_seeds)
