# The control's connect to first channel message against termsrv (see rdp_connect_ratio.py).
if(TARGET jem_rdp)
  jem_bench(rdp_connect SOURCES ${CMAKE_CURRENT_LIST_DIR}/rdp_connect.cpp LIBS jem_rdp)
endif()
