# The Debian package (`make package`): both programs, the host API's user
# unit, the menu entry, the icons, the AppStream metadata and the Debian
# documents. The dependencies come from dpkg-shlibdeps, run over the
# installed programs, so they follow whatever the build links.

include(GNUInstallDirs)

# Packaging takes what is built; `make package` builds it first, and the
# package test must not start a build of its own beside the other tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VELLMOOR_PACKAGE_MAINTAINER "Fennaworks <packages@fennaworks.group>" CACHE STRING "The package's Maintainer field")
set(VELLMOOR_APP_ID "group.fennaworks.ambrel-onprem-host")
set(VELLMOOR_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(FILES ${VELLMOOR_PACKAGING_DIR}/${VELLMOOR_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELLMOOR_PACKAGING_DIR}/${VELLMOOR_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(pair "32x32;32x32.png" "128x128;128x128.png" "256x256;128x128@2x.png" "512x512;icon.png")
  list(GET pair 0 size)
  list(GET pair 1 file)
  install(FILES ${CMAKE_SOURCE_DIR}/shell/icons/${file}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
    RENAME ${VELLMOOR_APP_ID}.png)
endforeach()

# Tells the program's updater that the package manager owns this copy.
install(FILES ${VELLMOOR_PACKAGING_DIR}/package-managed
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vellmoor)

set(CPACK_PACKAGE_NAME vellmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELLMOOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR Fennaworks)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Native shell around the vellmoor webapp")
set(CPACK_PACKAGE_DESCRIPTION "Vellmoor gives the operator of one virtualisation host a native window
onto the host's management console, with a tray icon that shows whether the
host API answers. The package also holds the reference host API and its
systemd user unit.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

# Debian's documents: the copyright, and the changelog a native package
# carries, compressed reproducibly (no name, no time stamp).
set(doc_dir ${CMAKE_BINARY_DIR}/package-doc)
configure_file(${VELLMOOR_PACKAGING_DIR}/changelog.in ${doc_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
  COMMAND gzip -9nkf ${doc_dir}/changelog
  DEPENDS ${doc_dir}/changelog)
add_custom_target(package_documents ALL DEPENDS ${doc_dir}/changelog.gz)
install(FILES ${VELLMOOR_PACKAGING_DIR}/copyright ${doc_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

include(CPack)

# Builds the package, unpacks it into a throw-away root and runs both
# programs from there.
add_test(NAME package_install
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/tests/package_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(package_install PROPERTIES LABELS package TIMEOUT 300)
