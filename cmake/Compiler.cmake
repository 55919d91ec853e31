# Warnings, floating-point determinism, sanitizers and the compiler cache.
# The cache takes files compiled with a precompiled header only when told that the header's
# macros and time stamps may be taken as they are.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(OR_CCACHE_LAUNCHER "${CMAKE_COMMAND}" -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${OR_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${OR_CCACHE_LAUNCHER})
endif()

# mold links the sanitizer-instrumented programs several times faster than the default linker.
find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

# Floating-point operations never trap here, which lets the compiler vectorise selects; the
# results are the same.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-trapping-math)
if(OR_WERROR)
  add_compile_options(-Werror -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
                      -Wextra-semi -Wcast-qual -Wvla)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wduplicated-cond -Wlogical-op)
  endif()
endif()

if(OR_SANITIZE)
  set(OR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${OR_SANITIZER_FLAGS})
  add_link_options(${OR_SANITIZER_FLAGS})
endif()

# ThreadSanitizer cannot share a program with AddressSanitizer.
if(OR_TSAN)
  if(OR_SANITIZE)
    message(FATAL_ERROR "OR_TSAN and OR_SANITIZE exclude each other")
  endif()
  # GCC 12's flow warnings misread the instrumented code (bounds and uninitialised members in
  # inlined std::string, std::variant and std::map copies); the other builds keep them.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-array-bounds
                      -Wno-stringop-overflow -Wno-stringop-overread -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=thread)
endif()

# Coverage for libFuzzer reaches into every library, not only the fuzz targets' own files.
if(OR_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
