# The unpacked CFA loaders on small files described by a header of record fields. Seeds: the
# hostile files.
or_add_fuzz_target(NAME unpacked_loaders
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/unpacked_loaders.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${OR_HOSTILE_CORPUS}")
