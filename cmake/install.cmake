# What `cmake --install` and the Debian package put where: both executables,
# the manual page, the bash completion and, with the window, its desktop entry,
# icon and AppStream metadata.
include(GNUInstallDirs)

# The manual page names this build's version, its install paths and its
# server defaults, which a deployment build changes in src/config/deployment.h.
file(READ ${PROJECT_SOURCE_DIR}/src/config/deployment.h deployment)
foreach(setting ServerAPI:SERVER_API EstadualURL:ESTADUAL_URL StatusPageAPIURL:STATUS_PAGE_API_URL)
  string(REPLACE ":" ";" setting ${setting})
  list(GET setting 0 constant)
  list(GET setting 1 variable)
  if(NOT deployment MATCHES "kDefault${constant} =[ \n]*\"([^\"]*)\"")
    message(FATAL_ERROR "src/config/deployment.h has no kDefault${constant}")
  endif()
  set(KAVRILO_DEFAULT_${variable} ${CMAKE_MATCH_1})
endforeach()
set(KAVRILO_FULL_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
# Beside the executables' directory: the self-update looks for it there
# (src/selfupdater/package_managed.h).
set(KAVRILO_PACKAGE_MARKER_DIR ${CMAKE_INSTALL_DATADIR}/kavrilo)
set(KAVRILO_FULL_PACKAGE_MARKER ${CMAKE_INSTALL_FULL_DATADIR}/kavrilo/package-manager)

set(KAVRILO_MAN_PAGE ${CMAKE_BINARY_DIR}/docs/kavrilo.1 CACHE INTERNAL "The built manual page")
configure_file(${PROJECT_SOURCE_DIR}/docs/kavrilo.1.in ${KAVRILO_MAN_PAGE} @ONLY)
# Manual pages are installed compressed, at the highest level and without the
# file's name and time in the header, as Debian's policy asks.
add_custom_command(
  OUTPUT ${KAVRILO_MAN_PAGE}.gz
  COMMAND gzip -9nkf ${KAVRILO_MAN_PAGE}
  DEPENDS ${KAVRILO_MAN_PAGE}
  COMMENT "Compressing the manual page")
add_custom_target(man_page ALL DEPENDS ${KAVRILO_MAN_PAGE}.gz)
install(FILES ${KAVRILO_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(TARGETS kavrilo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kavrilo.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kavrilo)

if(KAVRILO_BUILD_WINDOW)
  install(TARGETS kavrilo-window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The window shares the command line's page.
  file(CREATE_LINK kavrilo.1.gz ${CMAKE_BINARY_DIR}/docs/kavrilo-window.1.gz SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/docs/kavrilo-window.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/kavrilo.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/example.orvante.kavrilo.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/kavrilo.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${size}x${size}/kavrilo.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
