# The uncompressed DNG loaders and the lossless-JPEG tile loaders on small files described by a
# header of record fields. Seeds: one small frame per loader in strips and tiles (written at
# build time), and the hostile files.
or_add_fuzz_seeds(NAME dng_loaders OUTPUT cfa16_strip DEPS tests_support_writers)

or_add_fuzz_target(NAME dng_loaders
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/dng_loaders.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${dng_loaders_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_dng_loaders fuzz_dng_loaders_seeds)
