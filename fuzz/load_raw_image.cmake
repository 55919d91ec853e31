# The load entry and the uncompressed and packed loaders on small files described by a header
# of record fields, and the files the open entry identifies. Seeds: one small frame per loader,
# the fix-up steps and the kit files of the LibRaw roads (written at build time), and the
# hostile files.
or_add_fuzz_seeds(NAME load_raw_image OUTPUT loader_0 DEPS tests_support_writers rawdecoder_loaders)

or_add_fuzz_target(NAME load_raw_image
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/load_raw_image.cpp
                   DEPS rawdecoder rawdecoder_loaders
                   CORPUS "${load_raw_image_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_load_raw_image fuzz_load_raw_image_seeds)
