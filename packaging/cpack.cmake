# make package: a Debian package of what `cmake --install` puts in place.
# LINESKETCH_MAINTAINER is set beside the changelog it signs
# (packaging/CMakeLists.txt).

# Windows (make windows): a zip of linesketch.exe, the README and the
# licence, ready to unpack anywhere.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${LINESKETCH_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "line art editor saving BASIC LINE statements")
# CPack makes the control file's description from the summary and this.
set(CPACK_PACKAGE_DESCRIPTION "linesketch draws line art on a 320 x 200, 256-colour VGA screen: a cursor
moves over a 5-pixel dot grid, the space bar fixes the two ends of each
straight segment, and the picture is saved as BASIC LINE statements that
draw it again on the same screen. Saved pictures can be opened and drawn on.

It shows the screen in a window (SDL2), in the terminal it runs in (kitty
or sixel graphics, or coloured text cells; also over SSH), or headless,
playing a script of keys and writing the screen as a PNG.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LINESKETCH_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, with the versions dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-check.cmake)
include(CPack)
