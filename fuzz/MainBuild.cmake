# Included by the main build: when clang is there (clang-14 on Debian 12, clang-19 on Debian 13), the fuzzing build (fuzz/CMakeLists.txt, its
# own CMake project with clang) is built into <build>/fuzz with everything else, and every
# target runs for a few seconds as a test labelled "fuzz". Without clang nothing happens.
find_program(JEM_FUZZ_CC NAMES clang-14 clang-19)
find_program(JEM_FUZZ_CXX NAMES clang++-14 clang++-19)
if(NOT JEM_FUZZ_CC OR NOT JEM_FUZZ_CXX)
  message(STATUS "clang-14 or clang-19 not found: no fuzz targets")
  return()
endif()

include(ExternalProject)
set(JEM_FUZZ_BUILD_DIR ${CMAKE_BINARY_DIR}/fuzz)
set(JEM_FUZZ_JOBS 2 CACHE STRING "Parallel jobs of the fuzzing build")
ExternalProject_Add(jem_fuzz
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
  BINARY_DIR ${JEM_FUZZ_BUILD_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_C_COMPILER=${JEM_FUZZ_CC} -DCMAKE_CXX_COMPILER=${JEM_FUZZ_CXX}
             -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${JEM_FUZZ_BUILD_DIR} -j ${JEM_FUZZ_JOBS}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# One short run per target: every folder of fuzz/corpus names one.
file(GLOB JEM_FUZZ_CORPORA LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/fuzz/corpus/*)
foreach(corpus ${JEM_FUZZ_CORPORA})
  get_filename_component(name ${corpus} NAME)
  add_test(NAME fuzz.${name}
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz --no-build --fresh --build-dir ${JEM_FUZZ_BUILD_DIR} ${name} 5)
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endforeach()
