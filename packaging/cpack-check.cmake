# Read by cpack as it makes the Debian package (make package), and only
# then: a package that names the placeholder maintainer is not one to share.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "@example\\.org>$")
  message(STATUS "The package names a placeholder maintainer: set LINESKETCH_MAINTAINER "
    "(or DEBFULLNAME and DEBEMAIL) before the package is shared")
endif()
