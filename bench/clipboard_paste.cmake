# Clipboard redirection against termsrv's clipboard: paste times each way.
if(TARGET jem_rdp AND TARGET jem_test_support)
  jem_bench(clipboard_paste SOURCES ${CMAKE_CURRENT_LIST_DIR}/clipboard_paste.cpp
            ${PROJECT_SOURCE_DIR}/tests/rdp/RdpTestSupport.cpp LIBS jem_rdp jem_test_support)
  target_include_directories(clipboard_paste PRIVATE ${PROJECT_SOURCE_DIR}/tests/rdp ${PROJECT_SOURCE_DIR}/tests/support)
  add_dependencies(clipboard_paste termsrv)
endif()
