# Lens profiles (LCP documents kept in settings) from arbitrary bytes: names, capabilities and
# the parameter lookups, whose records then drive the distortion and vignette corrections of a
# small image. Seeds: small profiles of each model and the hostile files.
or_add_fuzz_target(NAME lens_profile
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/lens_profile.cpp
                   DEPS lens
                   CORPUS "${CMAKE_CURRENT_LIST_DIR}/corpus/lens_profile" "${OR_HOSTILE_CORPUS}")
