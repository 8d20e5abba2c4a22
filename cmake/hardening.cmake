# Debian's default hardening flags (dpkg-buildflags) for the optimised builds: checked libc
# calls, stack protector, format checks and a read-only relocation table. Immediate binding
# (-z now) is left out: it resolves every symbol up front and so slows each start of the
# program. Sanitizer and fuzz builds keep their own instrumentation instead.
if(NOT QLS_SANITIZE AND NOT QLS_FUZZ)
  set(_qls_hardened $<CONFIG:Release,RelWithDebInfo>)
  add_compile_definitions($<${_qls_hardened}:_FORTIFY_SOURCE=2>)
  add_compile_options($<${_qls_hardened}:-fstack-protector-strong>
                      $<${_qls_hardened}:-Wformat>
                      $<${_qls_hardened}:-Werror=format-security>)
  add_link_options($<${_qls_hardened}:LINKER:-z,relro>)
endif()
