# ccache for every compiler this project is built with, set up so that a fresh clone in another
# folder hits the objects an earlier clone left: ccache rewrites absolute paths below the source
# root into relative ones and leaves the working folder out of the hash, and the compiler writes
# paths relative to the source root into debug information and __FILE__. The
# precompiled headers are cached too, and the files compiled with them: ccache needs to be told
# that a header's macros and __TIME__ in it do not change what it holds. A header's own
# compilation goes through compiler_launcher.sh, which removes the header it rebuilds first, so
# that ccache keys it on the headers it is made from (see there). A user's own ccache
# configuration (size, cache folder) still applies; CCACHE_DISABLE=1 turns the cache off.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(vnt_launcher "${CMAKE_COMMAND}" -E env
    "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros
    "${CMAKE_CURRENT_LIST_DIR}/compiler_launcher.sh" "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${vnt_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vnt_launcher})
endif()
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
