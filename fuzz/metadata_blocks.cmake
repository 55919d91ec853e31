# The metadata blocks of raw files and of the toolkit's output on arbitrary bytes: IPTC-IIM data
# sets (also imported through the XMP toolkit), EXIF TIFF streams, JPEG header segments and
# Photoshop resources.
or_add_fuzz_target(NAME metadata_blocks
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/metadata_blocks.cpp
                   DEPS export platform_xmp
                   CORPUS "${CMAKE_CURRENT_LIST_DIR}/corpus/metadata_blocks" "${OR_HOSTILE_CORPUS}")
