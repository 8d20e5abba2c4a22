# Writes the program's manual pages into DIR, each compressed with gzip -9n (no name or time
# stamp, so every build gives the same bytes), as Debian wants them and man reads them.
# Usage: cmake -DPROGRAM=<built quillstone> -DDIR=<directory> -P gen_man_pages.cmake
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
# The pages directory doubles as the main directory, so that the build never looks at ~/.minecraft.
execute_process(COMMAND "${PROGRAM}" --main-dir "${DIR}" gen man "${DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quillstone gen man failed (${status}):\n${out}")
endif()
file(GLOB pages "${DIR}/*.1")
if(NOT pages)
  message(FATAL_ERROR "quillstone gen man wrote no page into ${DIR}")
endif()
execute_process(COMMAND gzip -9nf ${pages} COMMAND_ERROR_IS_FATAL ANY)
