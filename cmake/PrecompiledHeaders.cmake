# Precompiled headers of the product libraries. Every product file parses the standard
# library's heavy headers again (a facade above the platform is 2.2 to 2.9 MB preprocessed,
# most of it the standard library), and the core's files parse its facade again. (The shell's
# command entries had a header of their own too; compiled in batches, they parse theirs once a
# batch and build no slower without it.) One header of the standard library, vnt_product_pch,
# is built once with the product flags and reused by every library; a library that passes
# PCH to vnt_component precompiles its own set (the standard headers and the facades it
# names) instead. A file still includes what it uses, so it builds without them
# (-DVNT_PRODUCT_PCH=OFF); the test code has its own header (vnt_test_pch, tests/support).
option(VNT_PRODUCT_PCH "Precompile the headers the product libraries parse again and again" ON)

set(VNT_PRODUCT_PCH_STANDARD
  <algorithm> <array> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <set> <string> <string_view> <system_error> <thread> <tuple> <utility> <variant>
  <vector>)

if(VNT_PRODUCT_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT VNT_BUILD_FUZZ)
  add_library(vnt_product_pch OBJECT "${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp")
  target_link_libraries(vnt_product_pch PRIVATE vnt_warnings)
  target_precompile_headers(vnt_product_pch PRIVATE ${VNT_PRODUCT_PCH_STANDARD})
endif()

# vnt_product_unit_options(<target> [header...]): the target's product files compiled with
# the standard header, or, with headers named, with a header of its own of those and the
# standard ones.
function(vnt_product_unit_options target)
  if(NOT TARGET vnt_product_pch)
    return()
  endif()
  if(ARGN)
    target_precompile_headers(${target} PRIVATE ${VNT_PRODUCT_PCH_STANDARD} ${ARGN})
  else()
    target_precompile_headers(${target} REUSE_FROM vnt_product_pch)
  endif()
endfunction()
