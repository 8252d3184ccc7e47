# Settings file (DefaultFarm.ini) and language lookups.
jem_bench(bench_settings
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsBench.cpp
  LIBS jem_common)
if(TARGET bench_settings)
  target_compile_definitions(bench_settings PRIVATE JEM_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
endif()
