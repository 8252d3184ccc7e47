# Catalogue replies: 10,000 applications with icons (ParseAppList against merely loading the
# same text as INI, time and peak memory measured in the same run), and file types below.
if(TARGET jem_catalogue)
  jem_bench(bench_catalogue SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue/AppListBench.cpp LIBS jem_catalogue jem_common)
  target_compile_definitions(bench_catalogue PRIVATE JEM_BENCH_ICON="${PROJECT_SOURCE_DIR}/peers/farmd/sample/apps/APP_WRITER.ico")
endif()

# A catalogue of 2,000 applications with icons and 20 file types each: reading and registering the types
# against reading the same catalogue without them (goal: within twice).
if(TARGET jem_catalogue AND TARGET jem_common)
  jem_bench(bench_catalogue_file_types SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue/FileTypesBench.cpp
            LIBS jem_catalogue jem_common)
  target_compile_definitions(bench_catalogue_file_types PRIVATE
                             JEM_BENCH_ICON="${PROJECT_SOURCE_DIR}/peers/farmd/sample/apps/APP_WRITER.ico")
endif()
