# vnt_component(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [TEST_DEPS <targets>...]
#               [PCH <headers>...])
#
# One static library per folder: every .cpp below src/ is compiled into vnt_<name>,
# include/ is its public interface, and every .cpp below tests/ goes into one test
# program vnt_<name>_tests whose cases CTest discovers, each with a time-out. The library's
# files reuse the product libraries' precompiled standard header, or, with PCH, precompile
# those headers (facades most of its files parse) with the standard ones
# (PrecompiledHeaders.cmake).

# Seconds a single test may run before CTest ends it: far above what any test needs on a
# loaded 2-core machine, so only a hang reaches it.
set(VNT_TEST_TIMEOUT 300 CACHE STRING "CTest time-out of one test, in seconds")
# Test code is compiled without optimisation and with line tables only: that halves its
# compile time, which dominates a cold build, while the libraries under test keep their flags.
# The headers nearly every test file starts with (GoogleTest, GoogleMock and the standard
# library's heaviest) are precompiled once, in vnt_test_pch (tests/support), and reused by all
# test code, which compiles with the same flags.
function(vnt_test_unit_options target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT VNT_BUILD_FUZZ)
    target_compile_options(${target} PRIVATE -O0 -g1)
  endif()
  if(TARGET vnt_test_pch AND NOT target STREQUAL "vnt_test_pch")
    target_precompile_headers(${target} REUSE_FROM vnt_test_pch)
  endif()
endfunction()

function(vnt_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  set(target vnt_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target}
      PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
      PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE vnt_warnings ${ARG_PRIVATE_DEPS})
    vnt_product_unit_options(${target} ${ARG_PCH})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  add_library(vnt::${name} ALIAS ${target})

  if(VNT_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(tests)
      add_executable(${target}_tests ${tests})
      target_include_directories(${target}_tests PRIVATE
        "${CMAKE_CURRENT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}/tests")
      target_link_libraries(${target}_tests PRIVATE
        ${target} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS} vnt_test_support vnt_warnings GTest::gmock)
      vnt_test_unit_options(${target}_tests)
      gtest_discover_tests(${target}_tests
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${name} TIMEOUT ${VNT_TEST_TIMEOUT})
    endif()
  endif()
endfunction()

# The replay programs' main, compiled once for all of them (it was compiled once per program).
function(vnt_fuzz_replay_main)
  if(NOT TARGET vnt_fuzz_replay_main)
    add_library(vnt_fuzz_replay_main OBJECT "${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay/main.cpp")
    target_link_libraries(vnt_fuzz_replay_main PRIVATE vnt_warnings)
    vnt_product_unit_options(vnt_fuzz_replay_main)
  endif()
endfunction()

# vnt_fuzz_targets(<component>): for each tests/fuzz/<stem>_fuzz.cpp
#   - with tests on, a replay program vnt_<stem>_replay (the normal compiler, no libFuzzer)
#     that CTest runs over every file of the target's seed corpus and of its saved crash
#     inputs, so every test run replays them;
#   - with -DVNT_BUILD_FUZZ=ON and clang, the libFuzzer program vnt_<stem>_fuzz, listed with
#     with its corpus and crash folders in <build>/fuzz/<stem>.target for scripts/fuzz.
# The seed corpus is tests/fuzz/<stem>_corpus, else tests/fuzz/<first word of stem>_corpus,
# else tests/fuzz/corpus; saved crash inputs live in tests/fuzz/<stem>_crashes. The sources
# define their entry point under VNT_FUZZ_TARGET so the test program skips them.
function(vnt_fuzz_targets name)
  file(GLOB fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp")
  set(fuzz_dir "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz")
  foreach(source ${fuzzers})
    get_filename_component(stem "${source}" NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" stem "${stem}")
    string(REGEX REPLACE "_.*$" "" first_word "${stem}")
    set(corpus "")
    foreach(candidate "${stem}_corpus" "${first_word}_corpus" "corpus")
      if(IS_DIRECTORY "${fuzz_dir}/${candidate}")
        set(corpus "${fuzz_dir}/${candidate}")
        break()
      endif()
    endforeach()
    set(crashes "${fuzz_dir}/${stem}_crashes")

    if(VNT_BUILD_TESTS)
      vnt_fuzz_replay_main()
      add_executable(vnt_${stem}_replay "${source}" $<TARGET_OBJECTS:vnt_fuzz_replay_main>)
      target_compile_definitions(vnt_${stem}_replay PRIVATE VNT_FUZZ_TARGET)
      target_include_directories(vnt_${stem}_replay PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
      target_link_libraries(vnt_${stem}_replay PRIVATE vnt_${name} vnt_warnings)
      vnt_product_unit_options(vnt_${stem}_replay)
      # Folders that do not exist yet (no crash saved) are skipped by the program.
      add_test(NAME ${name}.fuzz_replay.${stem}
        COMMAND vnt_${stem}_replay ${corpus} "${crashes}")
      set_tests_properties(${name}.fuzz_replay.${stem} PROPERTIES
        LABELS "${name};fuzz_replay" TIMEOUT ${VNT_TEST_TIMEOUT})
    endif()

    if(VNT_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      add_executable(vnt_${stem}_fuzz "${source}")
      target_compile_definitions(vnt_${stem}_fuzz PRIVATE VNT_FUZZ_TARGET)
      target_include_directories(vnt_${stem}_fuzz PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
      target_link_libraries(vnt_${stem}_fuzz PRIVATE vnt_${name})
      target_compile_options(vnt_${stem}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(vnt_${stem}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
      file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/fuzz/${stem}.target"
        CONTENT "vnt_${stem}_fuzz\t$<TARGET_FILE:vnt_${stem}_fuzz>\t${corpus}\t${crashes}\n")
    endif()
  endforeach()
endfunction()
