# Link options that make the program cheaper to start, with the same libraries: shorter
# dynamic hash chains and no library recorded that nothing uses. Each is used only where
# the linker accepts it. (Packed relative relocations are left out: they would raise the
# C library the program needs to a newer release than its symbols ask for.)
include(CheckLinkerFlag)

foreach(flag -Wl,-O1 -Wl,--hash-style=gnu -Wl,--as-needed)
  string(MAKE_C_IDENTIFIER "QLS_LINKER_${flag}" var)
  check_linker_flag(CXX "${flag}" ${var})
  if(${var})
    add_link_options(${flag})
  endif()
endforeach()
