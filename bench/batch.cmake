# bench_batch (run on request, not part of all): times `quillmark --batch` against dcraw_emu per
# raw family on every camera sample; scripts/bench-batch.sh does the work. Measure a
# Release build.
add_custom_target(bench_batch
  COMMAND ${CMAKE_COMMAND} -E env "QUILLMARK=$<TARGET_FILE:quillmark>"
          "MAKE_TILED_RAW=$<TARGET_FILE:make_tiled_raw>"
          "TIME_PROCESS=$<TARGET_FILE:time_process>"
          "OR_RESOURCES_DIR=${PROJECT_BINARY_DIR}/resources"
          "${PROJECT_SOURCE_DIR}/scripts/bench-batch.sh"
  USES_TERMINAL
  VERBATIM)
add_dependencies(bench_batch quillmark make_tiled_raw time_process application_profiles)
