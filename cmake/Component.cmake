# vnt_component(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [TEST_DEPS <targets>...]
#               [PCH <headers>...] [UNITY_ALONE <files below src/>...]
#               [TEST_UNITY_ALONE <files below tests/>...])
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
# The COST of a test that takes tens of seconds (a browser scenario, the interface's Vitest
# run), so that CTest starts those first. Without timings of its own (a fresh clone, CI) it
# starts tests in the order they were added, and the browser scenarios, added last, kept the
# run waiting on the slowest of them at its end while the other cores had nothing left to do.
set(VNT_LONG_TEST_COST 30)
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

# Product libraries compile in batches of VNT_UNITY_BATCH files (0: every file alone): the
# files of one library parse the same headers and instantiate the same templates (the JSON
# forms, the standard containers) and generate the same inline functions at -O2, once per
# batch instead of once per file. CMake's own UNITY_BUILD includes each file by its absolute
# path, which would end ccache's hits for a clone in another folder; these batch files include
# them by a path relative to the batch file, so a clone's batch is byte for byte the same.
set(VNT_UNITY_BATCH 8 CACHE STRING "Files compiled together in one batch (0: each alone)")

# A file whose own names (in an anonymous namespace, or static) clash with another file's of
# the library is named in the component's UNITY_ALONE list (a test file: TEST_UNITY_ALONE,
# below tests/) and compiled by itself. Whether a library's or a test program's batches
# compile can be checked for every future batching at once by configuring with
# -DVNT_UNITY_BATCH=1000 (each one batch).
#
# vnt_unity_sources(<target> <sources variable> [alone...]): replaces the list with the batch
# files and the files compiled alone (the batched ones stay in the target as sources it does
# not compile, for editors). The alone files are named below src/.
function(vnt_unity_sources target sources_var)
  set(sources ${${sources_var}})
  vnt_unity_batches(${target} sources "${CMAKE_CURRENT_SOURCE_DIR}/src" ${ARGN})
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()

# The test programs compile in batches the same way (their files parse GoogleTest's macros,
# the fixtures' helpers and the facades under test alike); their alone files are named below
# the folder given, e.g. tests/.
function(vnt_unity_batches target sources_var base)
  set(sources ${${sources_var}})
  set(alone "")
  foreach(file ${ARGN})
    list(APPEND alone "${base}/${file}")
  endforeach()
  foreach(file ${alone})
    if(NOT file IN_LIST sources)
      message(FATAL_ERROR "${target}: ${file}, to be compiled alone, is not one of its sources")
    endif()
  endforeach()
  if(alone)
    list(REMOVE_ITEM sources ${alone})
  endif()
  list(LENGTH sources count)
  if(NOT VNT_UNITY_BATCH GREATER 1 OR count LESS 2)
    set(${sources_var} ${sources} ${alone} PARENT_SCOPE)
    return()
  endif()
  list(SORT sources)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/unity")
  set(batches "")
  set(index 0)
  set(batch 0)
  set(content "")
  foreach(source ${sources})
    file(RELATIVE_PATH relative "${dir}" "${source}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR index "${index} + 1")
    math(EXPR left "${count} - ${batch} * ${VNT_UNITY_BATCH} - ${index}")
    if(index EQUAL VNT_UNITY_BATCH OR left EQUAL 0)
      set(file "${dir}/${target}_${batch}.cpp")
      # Written only when it changes, so a new configure does not rebuild the batch.
      file(CONFIGURE OUTPUT "${file}" CONTENT "${content}" @ONLY)
      list(APPEND batches "${file}")
      set(content "")
      set(index 0)
      math(EXPR batch "${batch} + 1")
    endif()
  endforeach()
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  set(${sources_var} ${batches} ${alone} ${sources} PARENT_SCOPE)
endfunction()

function(vnt_component name)
  cmake_parse_arguments(ARG "" ""
    "DEPS;PRIVATE_DEPS;TEST_DEPS;PCH;UNITY_ALONE;TEST_UNITY_ALONE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  set(target vnt_${name})
  if(sources)
    vnt_unity_sources(${target} sources ${ARG_UNITY_ALONE})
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
      # The fuzz sources stay files of their own: the replay programs compile the same files,
      # and a batched file is marked as not to be compiled wherever it is a source.
      set(test_alone ${ARG_TEST_UNITY_ALONE})
      foreach(test ${tests})
        if(test MATCHES "/tests/(fuzz/[^/]*_fuzz\\.cpp)$")
          list(APPEND test_alone "${CMAKE_MATCH_1}")
        endif()
      endforeach()
      vnt_unity_batches(${target}_tests tests "${CMAKE_CURRENT_SOURCE_DIR}/tests" ${test_alone})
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
