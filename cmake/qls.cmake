# Build helpers shared by every module.
#
# Each module directory holds its own CMakeLists.txt that calls one of these, so
# adding a module never means editing a shared list.

# qls_library(<name> [DEPS <targets>...] [SYSTEM <libs>...])
# A static library qls_<name> from every .cpp in the calling directory (recursive).
# Headers are included as "<module>/<file>.hpp" from lib/ (or cli/).
function(qls_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(qls_${name} STATIC ${srcs})
    target_include_directories(qls_${name} PUBLIC ${QLS_INCLUDE_ROOT})
    target_link_libraries(qls_${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM})
  else()
    add_library(qls_${name} INTERFACE)
    target_include_directories(qls_${name} INTERFACE ${QLS_INCLUDE_ROOT})
    target_link_libraries(qls_${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM})
  endif()
  set_property(GLOBAL APPEND PROPERTY QLS_LIBRARIES qls_${name})
endfunction()

# qls_test(<name> DEPS <targets>...)
# One GoogleTest program test_<name> from every *_test.cpp in the calling directory.
function(qls_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE
    QLS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QLS_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    QLS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # A parameterised case keeps the name its suite gives it (support/case_name.hpp), or its
  # index: the printed value would name it by raw bytes, which change from build to build.
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS ${name})
endfunction()

# Adds every immediate subdirectory that holds a CMakeLists.txt.
macro(qls_add_subdirectories)
  file(GLOB _qls_children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _qls_children)
  foreach(_qls_child ${_qls_children})
    if(IS_DIRECTORY ${_qls_child} AND EXISTS ${_qls_child}/CMakeLists.txt)
      add_subdirectory(${_qls_child})
    endif()
  endforeach()
endmacro()

# qls_bench(<name> DEPS <targets>...)
# One Google Benchmark program bench_<name> from every .cpp in the calling directory.
function(qls_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(bench_${name} ${srcs})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(bench_${name} PRIVATE QLS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# qls_python_tests(<prefix> LABEL <label> TIMEOUT <seconds> MODULES <names>... [ENVIRONMENT <var=value>...])
# One CTest test <prefix>_<name> per Python unittest module test_<name>.py of the calling directory.
function(qls_python_tests prefix)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "MODULES;ENVIRONMENT" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(name ${ARG_MODULES})
    add_test(NAME ${prefix}_${name}
             COMMAND ${Python3_EXECUTABLE} -m unittest -v test_${name}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${prefix}_${name} PROPERTIES
      LABELS ${ARG_LABEL}
      TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "${ARG_ENVIRONMENT};PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endfunction()
