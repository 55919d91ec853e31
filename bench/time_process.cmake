# The batch bench's timer: wall, processor time and peak memory of one run, in microseconds.
add_executable(time_process ${CMAKE_CURRENT_LIST_DIR}/time_process.cpp)
target_include_directories(time_process PRIVATE "${PROJECT_SOURCE_DIR}")
