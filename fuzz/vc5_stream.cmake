# The VC-5 decoder on a bare stream: tags, bands, transforms and the mosaic. Seeds: hand-built
# streams and the streams of the real GoPro files (written at build time), and the hostile files.
set(vc5_stream_seeds "${CMAKE_CURRENT_BINARY_DIR}/vc5_stream_seeds")
add_executable(fuzz_vc5_stream_seed_writer ${CMAKE_CURRENT_LIST_DIR}/vc5_stream_seeds.cpp)
target_link_libraries(fuzz_vc5_stream_seed_writer PRIVATE tests_support_writers rawdecoder_loaders)
file(GLOB vc5_stream_samples "${OR_SAMPLES_DIR}/camera/*.gpr")
add_custom_command(OUTPUT "${vc5_stream_seeds}/known.vc5"
                   COMMAND fuzz_vc5_stream_seed_writer "${vc5_stream_seeds}" ${vc5_stream_samples}
                   DEPENDS fuzz_vc5_stream_seed_writer
                   COMMENT "Writing the vc5_stream fuzz seeds")
add_custom_target(fuzz_vc5_stream_seeds ALL DEPENDS "${vc5_stream_seeds}/known.vc5")

or_add_fuzz_target(NAME vc5_stream
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/vc5_stream.cpp
                   DEPS rawdecoder_loaders
                   CORPUS "${vc5_stream_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_vc5_stream fuzz_vc5_stream_seeds)
