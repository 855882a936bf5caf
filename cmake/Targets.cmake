# Helpers that give every folder the same shape of target.
#
#   qv_add_library(<name> [WHOLE] [DEPS ...])
#       A static library of the *.cpp files in the calling folder (header-only folders give an
#       INTERFACE library). Include paths are rooted at the top of the tree: "engine/core/...".
#       WHOLE: some files of the folder only register things through static initialisers and no
#       symbol reaches them, so every program that links <name> links the whole archive
#       (<name>_archive) or the linker would drop them.
#   qv_add_test(<name> [SOURCES ...] [DEPS ...] [LABELS ...] [PROPERTIES ...])
#       A GoogleTest program (default sources: the *.cpp files of the calling folder), registered
#       with CTest test by test. Programs labelled "concurrency" also run under ThreadSanitizer
#       (target qv_concurrency_tests). PROPERTIES are further CTest properties of every test of the
#       program (e.g. PROCESSORS for tests that run several engine processes at once).
#   qv_add_fuzz(<name> SOURCE <file> [DEPS ...])
#       A fuzz target written against LLVMFuzzerTestOneInput. With QV_BUILD_FUZZERS it links
#       libFuzzer; with QV_BUILD_FUZZ_REPLAY it is a plain program that replays corpus/<name>/
#       beside the source, and CTest runs that replay.
#   qv_add_bench(<name> SOURCES ... [DEPS ...])
#       A Google Benchmark program.

function(qv_add_library name)
  cmake_parse_arguments(A "WHOLE" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs AND A_WHOLE)
    add_library(${name}_archive STATIC ${srcs})
    target_include_directories(${name}_archive PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_archive PUBLIC ${A_DEPS})
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_archive>")
  elseif(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

function(qv_add_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS;PROPERTIES" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(test_${name} ${A_SOURCES} ${QV_TSAN_SUPPRESSIONS_SOURCE})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(test_${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  if("concurrency" IN_LIST A_LABELS)
    # The ThreadSanitizer run builds only these.
    if(NOT TARGET qv_concurrency_tests)
      add_custom_target(qv_concurrency_tests)
    endif()
    add_dependencies(qv_concurrency_tests test_${name})
  endif()
  if("pixels" IN_LIST A_LABELS)
    # Image checks on llvmpipe: its JIT picks a vector width from the processor and its rasteriser
    # splits work over threads, so both are pinned for the same pixels on every host.
    set_target_properties(test_${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "env;LP_NATIVE_VECTOR_WIDTH=128;LP_NUM_THREADS=2")
  endif()
  set(properties ${A_PROPERTIES})
  if(A_LABELS)
    list(APPEND properties LABELS "${A_LABELS}")
  endif()
  if(properties)
    gtest_discover_tests(test_${name}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${name}."
      PROPERTIES ${properties})
  else()
    gtest_discover_tests(test_${name}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${name}.")
  endif()
endfunction()

function(qv_add_fuzz name)
  cmake_parse_arguments(A "" "SOURCE" "DEPS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(QV_BUILD_FUZZERS)
    add_executable(fuzz_${name} ${A_SOURCE})
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  elseif(QV_BUILD_FUZZ_REPLAY)
    add_executable(fuzz_${name} ${A_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/common/ReplayMain.cpp)
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS})
    add_test(NAME fuzz.${name} COMMAND fuzz_${name} ${corpus})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
  endif()
endfunction()

function(qv_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${A_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# Adds every immediate subfolder of the calling folder that has a CMakeLists.txt, so a new area
# needs no edit of its parent.
macro(qv_add_subdirectories)
  file(GLOB _qv_children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _qv_children)
  foreach(_qv_child IN LISTS _qv_children)
    if(IS_DIRECTORY ${_qv_child} AND EXISTS ${_qv_child}/CMakeLists.txt)
      add_subdirectory(${_qv_child})
    endif()
  endforeach()
endmacro()
