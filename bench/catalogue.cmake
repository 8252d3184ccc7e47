# Catalogue reply of 10,000 applications with icons: ParseAppList against merely loading the
# same text as INI, time and peak memory measured in the same run.
if(TARGET jem_catalogue)
  jem_bench(bench_catalogue SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue/AppListBench.cpp LIBS jem_catalogue)
  target_compile_definitions(bench_catalogue PRIVATE JEM_BENCH_ICON="${PROJECT_SOURCE_DIR}/peers/farmd/sample/apps/APP_WRITER.ico")
endif()
