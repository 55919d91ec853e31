# Property-list parsing (settings files, presets, recipes, defaults) on arbitrary bytes.
or_add_fuzz_target(NAME property_list
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/property_list.cpp
                   DEPS platform_foundation
                   CORPUS "${CMAKE_CURRENT_LIST_DIR}/corpus/property_list" "${OR_HOSTILE_CORPUS}")
