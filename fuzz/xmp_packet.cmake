# XMP packets (embedded in raws and in ".xmp" sidecars) parsed through the toolkit, then read,
# merged into other metadata both ways and serialised. Seeds: small packets and the hostile
# files.
or_add_fuzz_target(NAME xmp_packet
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmp_packet.cpp
                   DEPS export platform_xmp
                   CORPUS "${CMAKE_CURRENT_LIST_DIR}/corpus/xmp_packet" "${OR_HOSTILE_CORPUS}")
