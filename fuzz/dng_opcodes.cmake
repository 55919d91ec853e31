# The lens-opcode walk over stored DNG opcode lists.
# Seeds: small opcode lists (warps, vignette, a list claiming more than it holds) and the
# hostile files.
or_add_fuzz_target(NAME dng_opcodes
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/dng_opcodes.cpp
                   DEPS rawdecoder_tiff rawdecoder
                   CORPUS "${CMAKE_CURRENT_LIST_DIR}/corpus/dng_opcodes" "${OR_HOSTILE_CORPUS}")
