# qv_library(name dir... [EXCLUDE dir...]): a static library of every .cpp under the
# given folders, less the excluded ones (main.cpp excluded too: that is a program's
# entry). Headers are reached from the source root, e.g. #include "platform/os/clock.h".
function(qv_library name)
  cmake_parse_arguments(QL "" "" "EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir ${QL_UNPARSED_ARGUMENTS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir ${QL_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${dir}/")
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# qv_tests(name dir [SYSTEM_GL] lib...): one GoogleTest binary per test folder, registered
# with CTest; every test name starts with the binary's name so `ctest -R data` runs one
# subsystem. SYSTEM_GL marks a binary that loads the system's GL driver: the driver keeps
# allocations it never frees and its frames cannot be unwound, so leak checking is off there
# (address and undefined-behaviour checks stay on).
function(qv_tests name dir)
  cmake_parse_arguments(QT "SYSTEM_GL" "" "" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${QT_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # GoogleTest's header is the heaviest part of every test source: parse it once.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  # One variable only: gtest_discover_tests splits a list value into separate properties.
  # The SDL drivers are set by the test binaries themselves (tests/headless_drivers.cpp).
  if(QT_SYSTEM_GL)
    set(env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
  else()
    set(env "SDL_AUDIODRIVER=dummy")
  endif()
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/headless_drivers.cpp)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${env}")
endfunction()
