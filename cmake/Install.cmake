# Installed layout (cmake --install, and the Debian package built from it):
#   bin/            JemClient (the client's launch stage), JemAgent
#   lib/jem/        JemClientSession (the session client, private: started by JemClient only)
#                   and the plug-ins (channel add-in, services library, disk serial, partner plug-ins)
#   share/jem/      Resource.ini, the language files and the pictures
#   share/applications, share/mime/packages, share/icons/hicolor: desktop integration
# The programs look for their files beside themselves, then in ../share/jem and ../lib/jem
# (ProgramFolder), so the paths below are fixed, not taken from GNUInstallDirs.
# Included after every folder: the programs' targets come from client/ and agent/ when those are built.

set(JEM_INSTALL_BIN bin)
set(JEM_INSTALL_PLUGINS lib/jem)
set(JEM_INSTALL_DATA share/jem)

# Programs find the plug-ins they link in ../lib/jem; the plug-ins find each other beside themselves.
foreach(program JemClient JemAgent)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${JEM_INSTALL_PLUGINS}")
    install(TARGETS ${program} RUNTIME DESTINATION ${JEM_INSTALL_BIN})
  endif()
endforeach()

# The session client lies beside its plug-ins; it finds its resources in ../../share/jem.
if(TARGET JemClientSession)
  set_target_properties(JemClientSession PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS JemClientSession RUNTIME DESTINATION ${JEM_INSTALL_PLUGINS})
endif()

foreach(plugin QelCommClient QelCSocket HardWare Varnix Dobrel)
  if(TARGET ${plugin})
    set_target_properties(${plugin} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${plugin} LIBRARY DESTINATION ${JEM_INSTALL_PLUGINS} NAMELINK_SKIP)
  endif()
endforeach()

# The seamless partner's server half for X11 sessions goes onto the terminal server, not the
# client: a component of its own, left out of the default install and the client's package
# (packaging/seamless-x11/build-deb makes its own .deb from it).
if(TARGET jem-seamless-x11)
  install(TARGETS jem-seamless-x11 RUNTIME DESTINATION ${JEM_INSTALL_BIN} COMPONENT seamless-x11 EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/seamless-x11.md DESTINATION share/doc/jem-seamless-x11
          RENAME README.md COMPONENT seamless-x11 EXCLUDE_FROM_ALL)
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${JEM_INSTALL_DATA}
        FILES_MATCHING PATTERN "*.ini" PATTERN "*.png" PATTERN "*.gif" PATTERN "*.bmp" PATTERN "*.ico")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/jem.xml DESTINATION share/mime/packages)

# Desktop entries name the installed program by its full path, known only at install time.
foreach(entry jemclient:JemClient jemagent:JemAgent)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 program)
  if(TARGET ${program})
    install(CODE "set(JEM_ENTRY_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/${name}.desktop.in\")
                  set(JEM_ENTRY_PROGRAM \"${JEM_INSTALL_BIN}/${program}\")
                  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")")
  endif()
endforeach()

# The application icon, drawn at build time by the code the programs draw it with, in every
# size panels and menus ask for (high-density screens take the larger ones).
set(JEM_ICON_SIZES 16 22 24 32 44 48 64 96 128 256)
set(icons)
foreach(size ${JEM_ICON_SIZES})
  list(APPEND icons ${CMAKE_BINARY_DIR}/icons/${size}x${size}/jem.png)
endforeach()
add_custom_command(OUTPUT ${icons}
  COMMAND jem_write_icons ${CMAKE_BINARY_DIR}/icons
  DEPENDS jem_write_icons
  VERBATIM)
add_custom_target(jem_icons ALL DEPENDS ${icons})
foreach(size ${JEM_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/jem.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
