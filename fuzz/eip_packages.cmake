# EIP packages: the zip walk to the raw member and the member's identification. Seeds: kit-built
# packages of whole and stub IIQ members, a DNG member, a deflated member and a commented archive
# (written at build time), and the hostile files.
or_add_fuzz_seeds(NAME eip_packages OUTPUT iiq.eip DEPS tests_support_writers)

or_add_fuzz_target(NAME eip_packages
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/eip_packages.cpp
                   DEPS rawdecoder
                   CORPUS "${eip_packages_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_eip_packages fuzz_eip_packages_seeds)
