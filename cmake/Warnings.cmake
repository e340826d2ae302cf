# Warnings that every target of ours compiles with.
add_library(vnt_warnings INTERFACE)
target_compile_options(vnt_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough -Wformat=2
  # Records give every member a default, so a brace list that names the first few is complete.
  -Wno-missing-field-initializers)
