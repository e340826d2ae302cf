# vnt_component(<name> NAMESPACE_DIR <dir> [DEPS <targets>...] [TEST_DEPS <targets>...])
#
# One static library per folder: every .cpp below src/ is compiled into vnt_<name>,
# include/ is its public interface, and every .cpp below tests/ goes into one test
# program vnt_<name>_tests whose cases CTest discovers.
function(vnt_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  set(target vnt_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target}
      PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
      PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE vnt_warnings ${ARG_PRIVATE_DEPS})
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
      gtest_discover_tests(${target}_tests
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${name})
    endif()
  endif()
endfunction()

# vnt_fuzz_targets(<component>): one libFuzzer program per tests/fuzz/*_fuzz.cpp, linked with
# the component's library. Built only with -DVNT_BUILD_FUZZ=ON and clang; the sources define
# their entry point under VNT_FUZZ_TARGET so the test program skips them.
function(vnt_fuzz_targets name)
  if(NOT (VNT_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    return()
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp")
  foreach(source ${fuzzers})
    get_filename_component(stem "${source}" NAME_WE)
    add_executable(vnt_${stem} "${source}")
    target_compile_definitions(vnt_${stem} PRIVATE VNT_FUZZ_TARGET)
    target_include_directories(vnt_${stem} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(vnt_${stem} PRIVATE vnt_${name})
    target_compile_options(vnt_${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(vnt_${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
  endforeach()
endfunction()
