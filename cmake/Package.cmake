# The Debian package (cpack -G DEB in the build folder): the installed layout under /usr.
# Its Depends line is computed from the shared libraries the programs and plug-ins link
# (dpkg-shlibdeps); the plug-ins' own folder is searched for the libraries they share.
set(JEM_PACKAGE_MAINTAINER "JEM developers <jem-dev@example.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jem-client)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "JEM remote application client and client agent")
set(CPACK_PACKAGE_DESCRIPTION "Runs applications published on terminal servers as if they were local: \
the client agent lists the published applications, the client opens JEM launch files (application/x-jem).")
set(CPACK_PACKAGE_CONTACT "${JEM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Each release's package depends on that release's own library names (Debian 13's carry t64), so
# the release it was built on is part of its version: jem-client_<version>-1~deb12_amd64.deb,
# -1~deb13 (the newer release's sorts after the older's, so an upgraded system takes it).
cmake_host_system_information(RESULT JEM_DISTRIBUTION QUERY DISTRIB_ID)
cmake_host_system_information(RESULT JEM_DISTRIBUTION_VERSION QUERY DISTRIB_VERSION_ID)
if(JEM_DISTRIBUTION STREQUAL "debian")
  set(JEM_DISTRIBUTION deb)
endif()
if(JEM_DISTRIBUTION AND JEM_DISTRIBUTION_VERSION)
  set(CPACK_DEBIAN_PACKAGE_RELEASE "1~${JEM_DISTRIBUTION}${JEM_DISTRIBUTION_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps runs in the staging folder: the plug-ins it must find lie in usr/lib/jem there.
string(SUBSTRING "${CPACK_PACKAGING_INSTALL_PREFIX}/lib/jem" 1 -1 JEM_STAGED_PLUGINS)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${JEM_STAGED_PLUGINS}")
# Not linked, so not in the shared-library list: the caches the programs refresh and the
# platform plug-in that puts their windows on an X11 desktop.
# Loaded at run time, so not found by dpkg-shlibdeps either: the keyring library that holds
# the key of the protected settings.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0")
# qt6-wayland: the agent runs natively on Wayland desktops (the client takes Xwayland there,
# which the desktop brings; docs/client.md).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, qt6-qpa-plugins, qt6-translations-l10n, qt6-wayland")

set(JEM_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
foreach(script postinst postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${script}.in ${CMAKE_BINARY_DIR}/packaging/${script}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                         WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/postinst ${CMAKE_BINARY_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
