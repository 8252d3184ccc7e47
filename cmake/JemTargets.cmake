# Shared settings for every target of the project.

function(jem_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(JEM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# jem_library(NAME [STATIC|SHARED] SOURCES ... ) with warnings on.
function(jem_library name kind)
  add_library(${name} ${kind} ${ARGN})
  jem_warnings(${name})
endfunction()

# jem_test(NAME SOURCES ... LIBS ... [LABELS ...]): a GoogleTest executable whose cases
# ctest lists one by one, so `ctest -j2` spreads them over both cores.
function(jem_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
  jem_warnings(${name})
  # gtest_discover_tests keeps only the first ENVIRONMENT entry (CMake 3.25 flattens the
  # list), so the folders are also compiled in and set at start when the run lacks them.
  target_compile_definitions(${name} PRIVATE JEM_TEST_BIN_DIR="${JEM_BIN_DIR}" JEM_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} jem_test_support GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen;JEM_BIN_DIR=${JEM_BIN_DIR};JEM_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# Fails the configuration when `target` links, directly or through other targets, one of the
# given libraries: the format and protocol libraries stay free of widgets and of FreeRDP.
function(jem_forbid_links target)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(deps ${current} ${prop})
      if(deps)
        foreach(dep ${deps})
          if(dep IN_LIST ARGN)
            message(FATAL_ERROR "${target} must not link ${dep} (through ${current})")
          endif()
          list(APPEND queue ${dep})
        endforeach()
      endif()
    endforeach()
  endwhile()
endfunction()
