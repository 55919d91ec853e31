# The two substitution tables of the Nikon colour-balance and lens-data keystream, made into a
# C++ initialiser from the public data file when the build is configured (never typed by hand).
set(OR_NIKON_KEYSTREAM "${PROJECT_SOURCE_DIR}/resources/nikon_keystream.txt"
    CACHE FILEPATH "The Nikon keystream tables the maker-note reader is built with")
if(NOT EXISTS "${OR_NIKON_KEYSTREAM}")
  message(FATAL_ERROR "The Nikon keystream tables are missing: ${OR_NIKON_KEYSTREAM}\n"
          "Set OR_NIKON_KEYSTREAM to the file's path.")
endif()
file(STRINGS "${OR_NIKON_KEYSTREAM}" keystream_lines REGEX "^0x")
string(JOIN " " keystream_text ${keystream_lines})
string(REGEX MATCHALL "0x[0-9a-fA-F][0-9a-fA-F]" keystream_values "${keystream_text}")
list(LENGTH keystream_values keystream_count)
if(NOT keystream_count EQUAL 512)
  message(FATAL_ERROR "${OR_NIKON_KEYSTREAM} holds ${keystream_count} bytes, not 512")
endif()
list(JOIN keystream_values ", " keystream_initialiser)
set(keystream_dir "${PROJECT_BINARY_DIR}/generated/nikon_keystream")
file(CONFIGURE OUTPUT "${keystream_dir}/nikon_keystream_table.inc"
     CONTENT "${keystream_initialiser}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${OR_NIKON_KEYSTREAM}")
target_include_directories(rawdecoder_makernotes PRIVATE "${keystream_dir}")
