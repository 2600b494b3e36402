# The Debian package (make package): the program, brelvane-admin, their manual pages, the desktop entry, the
# icons, the AppStream description, the changelog and copyright file (cmake/Documentation.cmake) and the
# lintian overrides, with the Debian packages they need at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${BRELVANE_AUTHOR_CREDIT}")
set(CPACK_PACKAGE_CONTACT "${BRELVANE_MAINTAINER}")
# The synopsis, then the body: lines of at most 80 characters, as Debian's tools show them on a terminal.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "contact manager for a small business")
set(CPACK_PACKAGE_DESCRIPTION "\
Brelvane keeps customers, notes on customers and quick sales leads in one
password-protected database: an encrypted SQLCipher file that several
desktops may share, or a PostgreSQL server.
.
The package holds the program, with its desktop entry, and brelvane-admin,
the command-line tool that checks, queries, backs up and re-keys the
database file. Records of the earlier program's Access database are
brought over by a helper of their own, which reads the file with libmdb.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRELVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
if(BRELVANE_PACKAGE_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRELVANE_PACKAGE_HOMEPAGE}")
    message(STATUS "Debian package: maintainer ${BRELVANE_MAINTAINER}, homepage ${BRELVANE_PACKAGE_HOMEPAGE}")
else()
    message(STATUS "Debian package: maintainer ${BRELVANE_MAINTAINER}, no homepage")
endif()
# dpkg-shlibdeps finds the libraries that the programs link (Qt, the keychain, libpq, OpenSSL's libcrypto,
# the C and C++ libraries) with the versions they need; among the programs is the Access reader installed in
# libexec/brelvane, which brings in libmdb3 (mdbtools' library) and the GLib it is built on. Listed by hand is
# only what no program links: the window system's plugins, which Qt loads at run time, and the font that the
# windows name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
# pg_dump and pg_restore make and restore the backups of a database on a PostgreSQL server; an office on a
# database file has no use for them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "postgresql-client")

# Lintian's findings that the package keeps on purpose, each with its reason (scripts/test-package runs lintian
# and fails on any other warning or error).
install(FILES "${PROJECT_SOURCE_DIR}/resources/debian/lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME brelvane)
include(CPack)
