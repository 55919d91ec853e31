# Settings-file reading on arbitrary bytes: the record is filled from whatever parses and then
# written back. Seeds: small settings files and presets, the property-list seeds, hostile files.
or_add_fuzz_target(NAME settings_file
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_file.cpp
                   DEPS settings platform_foundation
                   CORPUS "${CMAKE_CURRENT_LIST_DIR}/corpus/settings_file"
                          "${CMAKE_CURRENT_LIST_DIR}/corpus/property_list" "${OR_HOSTILE_CORPUS}")
