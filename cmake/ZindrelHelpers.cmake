# One way to add a library, an executable, a test program or a benchmark, used by every folder.

function(zindrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
  # GCC 12 reports overlapping copies inside libstdc++'s own string code once it is inlined at -O2
  # (an assignment from a literal is enough: GCC bug 105651); the report is about the library, not us.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  # Sanitizer instrumentation changes what GCC's flow analysis sees, and its maybe-uninitialized
  # reports on instrumented library code (std::function inside <regex>) are not about our code.
  # The same code builds without them in every uninstrumented build.
  if(ZINDREL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(ZINDREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zindrel_add_library(name STATIC|SHARED SOURCES ... [INCLUDES ...] [LIBS ...])
function(zindrel_add_library name kind)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${kind} ${A_SOURCES})
  zindrel_warnings(${name})
  target_include_directories(${name} PUBLIC ${A_INCLUDES} ${ZINDREL_GENERATED_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  if(kind STREQUAL "SHARED")
    # A shared library calls its own functions directly: the loader then resolves only what the
    # library takes from others, at every start.
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  endif()
endfunction()

function(zindrel_add_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  zindrel_warnings(${name})
  target_include_directories(${name} PRIVATE ${ZINDREL_GENERATED_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# zindrel_add_test(name SOURCES ... [LIBS ...] [ENV ...])
# One GoogleTest program; each of its tests becomes a CTest test, found when ctest runs.
function(zindrel_add_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  zindrel_warnings(${name})
  target_include_directories(${name} PRIVATE ${ZINDREL_GENERATED_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE zindrel_test_support ${A_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "${A_ENV}" TIMEOUT 300)
endfunction()

# zindrel_add_bench(name SOURCES ... [LIBS ...])
function(zindrel_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  zindrel_warnings(${name})
  target_include_directories(${name} PRIVATE ${ZINDREL_GENERATED_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
endfunction()
