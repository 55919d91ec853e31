# The packed CFA loaders on small files described by a header of record fields. Seeds: the
# hostile files.
or_add_fuzz_target(NAME packed_loaders
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/packed_loaders.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${OR_HOSTILE_CORPUS}")
