# The VC-5 decoder on a bare stream: tags, bands, transforms and the mosaic. Seeds: hand-built
# streams and the streams of the real GoPro files (written at build time), and the hostile files.
file(GLOB vc5_stream_samples "${OR_SAMPLES_DIR}/camera/*.gpr")
or_add_fuzz_seeds(NAME vc5_stream OUTPUT known.vc5 DEPS tests_support_writers rawdecoder_loaders
                  ARGS ${vc5_stream_samples})

or_add_fuzz_target(NAME vc5_stream
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/vc5_stream.cpp
                   DEPS rawdecoder_loaders
                   CORPUS "${vc5_stream_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_vc5_stream fuzz_vc5_stream_seeds)
