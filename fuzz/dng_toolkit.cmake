# The DNG toolkit through the system's bridge: TIFF structure, stage-1 reading of every
# compression, and opcode lists applied to small buffers. Seeds: kit-made DNGs and opcode lists
# (written at build time), inputs that once broke it, the hostile files and the real samples.
or_add_fuzz_seeds(NAME dng_toolkit OUTPUT uncompressed.dng DEPS dng_test_files)

or_add_fuzz_target(NAME dng_toolkit
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/dng_toolkit.cpp
                   DEPS rawdecoder_dng_bridge rawdecoder platform_dng
                   CORPUS "${dng_toolkit_seeds}" "${CMAKE_CURRENT_LIST_DIR}/corpus/dng_toolkit"
                          "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_dng_toolkit fuzz_dng_toolkit_seeds)
