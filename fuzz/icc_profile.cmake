# ICC profiles from arbitrary bytes (embedded and installed profiles are hostile input): the
# handle, its header and description, and a colour transform from it. Seeds: the
# application's own profiles, reproducers and the hostile files.
or_add_fuzz_target(NAME icc_profile
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/icc_profile.cpp
                   DEPS color platform_icc
                   CORPUS "${PROJECT_BINARY_DIR}/resources/icc/BasicProfiles"
                          "${PROJECT_BINARY_DIR}/resources/icc/OutputProfiles"
                          "${CMAKE_CURRENT_LIST_DIR}/corpus/icc_profile" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_icc_profile application_profiles)
