# Launch file and settings file: parsing, reading into records, writing and saving.
# Further file formats add their sources and libraries here.
jem_bench(bench_launch_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LaunchFileBench.cpp
  LIBS jem_common)
