# Compiler settings shared by every target of the tree.

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE})
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# Static libraries end up inside the game module too, so everything is position independent.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Each module keeps its own interface registry: nothing is exported unless marked, and the
# executable is never linked with -rdynamic, so the game module cannot bind to the engine's copy.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_ENABLE_EXPORTS OFF)

# Shared modules and executables sit side by side in bin/ and find each other there.
set(CMAKE_BUILD_RPATH "$ORIGIN")
set(CMAKE_INSTALL_RPATH "$ORIGIN")

# A sanitized test tree is some three hundred statically linked programs: compressed debug sections
# and packed relative relocations keep what it writes to disk to about half.
add_compile_options(-gz)
add_link_options(-gz -Wl,-z,pack-relative-relocs)

# Float results go into saves and network messages: no contraction into FMA, no fast-math.
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wno-unused-parameter)

if(QV_SANITIZERS)
  list(JOIN QV_SANITIZERS "," _qv_san)
  add_compile_options(-fsanitize=${_qv_san} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_qv_san})
  if("undefined" IN_LIST QV_SANITIZERS)
    # A UB report must fail the test that caused it, not scroll past.
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# Third-party leaks that LeakSanitizer is told to leave out (cmake/lsan-suppressions.txt). Test
# runs get the file through LSAN_OPTIONS (the test preset, scripts/test.sh); programs run by hand
# carry its text in QV_LSAN_SUPPRESSIONS_SOURCE, which they add to their sources.
set(QV_LSAN_SUPPRESSIONS_FILE ${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt)
set(QV_LSAN_SUPPRESSIONS_SOURCE "")
if("address" IN_LIST QV_SANITIZERS)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_LSAN_SUPPRESSIONS_FILE})
  file(READ ${QV_LSAN_SUPPRESSIONS_FILE} QV_LSAN_SUPPRESSIONS)
  set(QV_LSAN_SUPPRESSIONS_SOURCE ${CMAKE_BINARY_DIR}/generated/LsanSuppressions.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/LsanSuppressions.cpp.in ${QV_LSAN_SUPPRESSIONS_SOURCE} @ONLY)
endif()

# Third-party races that ThreadSanitizer is told to leave out (cmake/tsan-suppressions.txt); test
# programs carry the text in QV_TSAN_SUPPRESSIONS_SOURCE (qv_add_test adds it).
set(QV_TSAN_SUPPRESSIONS_SOURCE "")
if("thread" IN_LIST QV_SANITIZERS)
  set(QV_TSAN_SUPPRESSIONS_FILE ${PROJECT_SOURCE_DIR}/cmake/tsan-suppressions.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_TSAN_SUPPRESSIONS_FILE})
  file(READ ${QV_TSAN_SUPPRESSIONS_FILE} QV_TSAN_SUPPRESSIONS)
  set(QV_TSAN_SUPPRESSIONS_SOURCE ${CMAKE_BINARY_DIR}/generated/TsanSuppressions.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/TsanSuppressions.cpp.in ${QV_TSAN_SUPPRESSIONS_SOURCE} @ONLY)
endif()

if(QV_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Shared objects are linked with --no-undefined so that a missing symbol fails the build rather
# than the module load. clang never links its sanitizer and coverage runtimes into a shared object:
# they come from the executable that loads it, so there the check would refuse every instrumented
# module. It is kept wherever the runtimes are linked into the shared object itself (GCC).
set(QV_SHARED_NO_UNDEFINED -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (QV_SANITIZERS OR QV_BUILD_FUZZERS))
  set(QV_SHARED_NO_UNDEFINED "")
endif()
