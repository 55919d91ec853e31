# DNG camera profiles from arbitrary bytes: as DCP data (the form kept in settings) and as a
# file, which may also be a DNG whose colour tags make the profile; a profile read is written
# back and renders a few pixels. Seeds: profiles and DNGs with embedded profiles written with
# the kit at build time, and the hostile files.
or_add_fuzz_seeds(NAME dcp_reader OUTPUT full.dcp DEPS color tests_support_writers)

or_add_fuzz_target(NAME dcp_reader
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/dcp_reader.cpp
                   DEPS color
                   CORPUS "${dcp_reader_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_dcp_reader fuzz_dcp_reader_seeds)
