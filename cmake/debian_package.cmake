# `cpack` (or `make package` at the top) builds the Debian package from the
# install rules of cmake/install.cmake. dpkg-shlibdeps works out the shared
# libraries' packages; the commands the probes run and the window's emoji font
# are named here.
set(KAVRILO_PACKAGE_MAINTAINER "Equipe Kavrilo <kavrilo@orvante.example>"
    CACHE STRING "Maintainer of the Debian package (name <address>)")

# Debian versions begin with a digit; a "dev" build sorts before any release.
if(KAVRILO_CLIENT_VERSION MATCHES "^[0-9]")
  set(KAVRILO_DEB_VERSION ${KAVRILO_CLIENT_VERSION})
else()
  set(KAVRILO_DEB_VERSION "0~${KAVRILO_CLIENT_VERSION}")
endif()

set(package_dir ${CMAKE_BINARY_DIR}/packaging)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kavrilo)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${package_dir}/changelog @ONLY)
add_custom_command(
  OUTPUT ${package_dir}/changelog.gz
  COMMAND gzip -9nkf ${package_dir}/changelog
  DEPENDS ${package_dir}/changelog)
add_custom_target(package_changelog ALL DEPENDS ${package_dir}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${package_dir}/changelog.gz
        DESTINATION ${doc_dir} COMPONENT system_package EXCLUDE_FROM_ALL)
if(KAVRILO_BUILD_WINDOW)
  # The window embeds the icon font, whose licence asks for its terms to go
  # with it.
  install(FILES ${PROJECT_SOURCE_DIR}/node_modules/@fortawesome/fontawesome-free/LICENSE.txt
          DESTINATION ${doc_dir} RENAME LICENSE.font-awesome.txt
          COMPONENT system_package EXCLUDE_FROM_ALL)
endif()

# The package's files belong to dpkg: this marker turns the self-update off
# there. It is installed only into packages, never by `cmake --install`.
file(WRITE ${package_dir}/package-manager "sudo apt install --only-upgrade kavrilo\n")
install(FILES ${package_dir}/package-manager DESTINATION ${KAVRILO_PACKAGE_MARKER_DIR}
        COMPONENT system_package EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavrilo)
set(CPACK_PACKAGE_VERSION ${KAVRILO_DEB_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Everything installed by default, plus the package's own files.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};kavrilo;ALL;/;${CMAKE_BINARY_DIR};kavrilo;system_package;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KAVRILO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "diagnóstico de rede e sistemas para a rede do governo")
set(CPACK_PACKAGE_DESCRIPTION
    "Com um botão, o Kavrilo verifica a máquina e o caminho de rede de um usuário
da rede do governo estadual: ferramentas e métricas do sistema, saúde da rede,
resposta das aplicações, dois testes de velocidade e uma inspeção profunda das
aplicações principais. Avalia cada valor, envia o relatório ao servidor central
e mostra o localizador a informar ao suporte.

O comando kavrilo run faz o mesmo num terminal, sem tela.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "iputils-ping, traceroute, net-tools, sysstat, ca-certificates, fonts-noto-color-emoji")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
