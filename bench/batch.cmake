# bench_batch (run on request, not part of all): times `quillmark --batch` on a 24-megapixel
# kit-made DNG with /usr/bin/time -v; scripts/bench-batch.sh does the work.
add_custom_target(bench_batch
  COMMAND ${CMAKE_COMMAND} -E env "QUILLMARK=$<TARGET_FILE:quillmark>"
          "MAKE_BENCH_RAW=$<TARGET_FILE:make_bench_raw>"
          "OR_RESOURCES_DIR=${PROJECT_BINARY_DIR}/resources"
          "${PROJECT_SOURCE_DIR}/scripts/bench-batch.sh" "${PROJECT_BINARY_DIR}"
  USES_TERMINAL
  VERBATIM)
add_dependencies(bench_batch quillmark make_bench_raw application_profiles)
