# The Debian package, built by CPack (`make deb`, or `cpack` in a build tree):
# /usr/bin/quenlar, its manual page gzipped, and the copyright and changelog
# under /usr/share/doc/quenlar. The link named like the standard server
# program is never part of it, as it would clash with that program's package.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenlar)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# The Debian revision: the package is <version>-<revision>, a packaging of the
# upstream release rather than a native Debian package.
set(CPACK_DEBIAN_PACKAGE_RELEASE "${QUENLAR_DEBIAN_REVISION}")
set(CPACK_PACKAGE_CONTACT "${QUENLAR_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
# Debian's packages ship stripped programs; the debug build's stays usable.
set(CPACK_STRIP_FILES ON)

# One package of the program and the Debian files, without the plain manual
# page (the package holds the gzipped one) or the link.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL server debian)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quenlar_<version>-<revision>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "server for remote terminal sessions over UDP")
# CPack puts the summary first and indents the description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "quenlar serves one terminal session to a Vivo client. The client's wrapper
starts it over an SSH login; it prints the UDP port and the session key, and
then serves the user's shell over encrypted UDP datagrams, keeping the
client's screen in step with its own terminal emulator. The session outlives
the SSH login and survives changes of the client's network address.")

include(CPack)
