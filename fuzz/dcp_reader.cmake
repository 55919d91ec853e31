# DNG camera profiles from arbitrary bytes: as DCP data (the form kept in settings) and as a
# file, which may also be a DNG whose colour tags make the profile; a profile read is written
# back and renders a few pixels. Seeds: profiles and DNGs with embedded profiles written with
# the kit at build time, and the hostile files.
set(dcp_reader_seeds "${CMAKE_CURRENT_BINARY_DIR}/dcp_reader_seeds")
add_executable(fuzz_dcp_reader_seed_writer ${CMAKE_CURRENT_LIST_DIR}/dcp_reader_seeds.cpp)
target_link_libraries(fuzz_dcp_reader_seed_writer PRIVATE color tests_support_writers)
add_custom_command(OUTPUT "${dcp_reader_seeds}/full.dcp"
                   COMMAND fuzz_dcp_reader_seed_writer "${dcp_reader_seeds}"
                   DEPENDS fuzz_dcp_reader_seed_writer
                   COMMENT "Writing the dcp_reader fuzz seeds")
add_custom_target(fuzz_dcp_reader_seeds ALL DEPENDS "${dcp_reader_seeds}/full.dcp")

or_add_fuzz_target(NAME dcp_reader
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/dcp_reader.cpp
                   DEPS color
                   CORPUS "${dcp_reader_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_dcp_reader fuzz_dcp_reader_seeds)
