# The VC-5 codebook (264 codewords with their runs and magnitudes), made into a C++ initialiser
# from the public data file when the build is configured (never typed by hand).
set(OR_VC5_CODEBOOK "${PROJECT_SOURCE_DIR}/resources/vc5_codebook17.tsv"
    CACHE FILEPATH "The VC-5 codebook the GoPro raw decoder is built with")
if(NOT EXISTS "${OR_VC5_CODEBOOK}")
  message(FATAL_ERROR "The VC-5 codebook is missing: ${OR_VC5_CODEBOOK}\n"
          "Set OR_VC5_CODEBOOK to the file's path.")
endif()
file(STRINGS "${OR_VC5_CODEBOOK}" codebook_rows
     REGEX "^[0-9]+\t0x[0-9a-fA-F]+\t[0-9]+\t[0-9]+$")
list(LENGTH codebook_rows codebook_count)
if(NOT codebook_count EQUAL 264)
  message(FATAL_ERROR "${OR_VC5_CODEBOOK} holds ${codebook_count} codewords, not 264")
endif()
set(codebook_initialiser "")
foreach(row IN LISTS codebook_rows)
  string(REPLACE "\t" ", " fields "${row}")
  string(APPEND codebook_initialiser "{${fields}},\n")
endforeach()
set(codebook_dir "${PROJECT_BINARY_DIR}/generated/vc5_codebook")
file(CONFIGURE OUTPUT "${codebook_dir}/vc5_codebook17.inc" CONTENT "${codebook_initialiser}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${OR_VC5_CODEBOOK}")
target_include_directories(rawdecoder_loaders PRIVATE "${codebook_dir}")
