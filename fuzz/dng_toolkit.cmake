# The DNG toolkit through the system's bridge: TIFF structure, stage-1 reading of every
# compression, and opcode lists applied to small buffers. Seeds: kit-made DNGs and opcode lists
# (written at build time), inputs that once broke it, the hostile files and the real samples.
set(dng_toolkit_seeds "${CMAKE_CURRENT_BINARY_DIR}/dng_toolkit_seeds")
add_executable(fuzz_dng_toolkit_seed_writer ${CMAKE_CURRENT_LIST_DIR}/dng_toolkit_seeds.cpp)
target_link_libraries(fuzz_dng_toolkit_seed_writer PRIVATE dng_test_files)
add_custom_command(OUTPUT "${dng_toolkit_seeds}/uncompressed.dng"
                   COMMAND fuzz_dng_toolkit_seed_writer "${dng_toolkit_seeds}"
                   DEPENDS fuzz_dng_toolkit_seed_writer
                   COMMENT "Writing the dng_toolkit fuzz seeds")
add_custom_target(fuzz_dng_toolkit_seeds ALL DEPENDS "${dng_toolkit_seeds}/uncompressed.dng")

or_add_fuzz_target(NAME dng_toolkit
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/dng_toolkit.cpp
                   DEPS rawdecoder_dng_bridge rawdecoder platform_dng
                   CORPUS "${dng_toolkit_seeds}" "${CMAKE_CURRENT_LIST_DIR}/corpus/dng_toolkit"
                          "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_dng_toolkit fuzz_dng_toolkit_seeds)
