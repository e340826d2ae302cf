# AddressSanitizer and UndefinedBehaviorSanitizer for every program of the build folder: the
# product, the test programs, the replay programs, the bridge the browser scenarios start and
# the helper programs the tests start. scripts/sanitize builds a folder of its own with it
# (GCC) and runs the whole suite there; scripts/fuzz builds the libFuzzer targets with clang,
# which turns it on too and adds the fuzzer's coverage to every library, not only the target
# file.
option(VNT_SANITIZE "Build every program with the address and undefined-behaviour sanitizers" OFF)

if(VNT_BUILD_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VNT_BUILD_FUZZ needs clang as the compiler (CXX=clang++)")
endif()

if(VNT_SANITIZE OR VNT_BUILD_FUZZ)
  # A finding ends the program (a test then fails) rather than printing and going on; frame
  # pointers give the reports whole stacks.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VNT_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
