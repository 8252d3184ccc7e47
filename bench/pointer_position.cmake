# What the pointer's device pixel costs per event: reading it from the event already received
# against asking the X server (a round trip). Needs an X server: DISPLAY=:n build/bench/pointer_position
pkg_check_modules(BENCH_POINTER_XCB IMPORTED_TARGET xcb xcb-xinput)
if(BENCH_POINTER_XCB_FOUND)
  jem_bench(pointer_position SOURCES ${CMAKE_CURRENT_LIST_DIR}/pointer_position.cpp
            LIBS jem_x11_pointer PkgConfig::BENCH_POINTER_XCB)
endif()
