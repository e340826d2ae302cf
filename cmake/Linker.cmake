# The linker: every program here links the whole product (the window, the bridge and each test
# program), and GNU ld spends most of such a link on one core writing and compressing the debug
# information. mold (scripts/bootstrap installs it) links the same objects on every core, then
# lld; a machine with neither links with the compiler's default. VNT_LINKER=default keeps the
# default linker.
set(VNT_LINKER "auto" CACHE STRING
  "The linker: auto (mold, else lld, else the default), mold, lld or default")
set_property(CACHE VNT_LINKER PROPERTY STRINGS auto mold lld default)

include(CheckLinkerFlag)
set(vnt_linker_choices "")
if(VNT_LINKER STREQUAL "auto")
  set(vnt_linker_choices mold lld)
elseif(NOT VNT_LINKER STREQUAL "default")
  set(vnt_linker_choices ${VNT_LINKER})
endif()
foreach(linker ${vnt_linker_choices})
  # The same check links a program with the flags every link here gets, so a linker that
  # cannot compress debug sections is not chosen.
  set(CMAKE_REQUIRED_LINK_OPTIONS "LINKER:--compress-debug-sections=zlib")
  check_linker_flag(CXX "-fuse-ld=${linker}" VNT_LINKER_${linker}_WORKS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(VNT_LINKER_${linker}_WORKS)
    add_link_options("-fuse-ld=${linker}")
    message(STATUS "Linking with ${linker}")
    break()
  elseif(NOT VNT_LINKER STREQUAL "auto")
    message(FATAL_ERROR "VNT_LINKER=${VNT_LINKER}: the compiler cannot link with ${linker}")
  endif()
endforeach()
