# The Debian package (make package): the program, brelvane-admin, the desktop entry, the icons and the
# AppStream description, with the Debian packages they need at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${BRELVANE_AUTHOR_CREDIT}")
set(CPACK_PACKAGE_CONTACT "${BRELVANE_SUPPORT_EMAIL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "contact manager for a small business")
set(CPACK_PACKAGE_DESCRIPTION "Brelvane keeps customers, notes on customers and quick sales leads in one \
password-protected database: an encrypted SQLCipher file that several desktops may share, or a PostgreSQL \
server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRELVANE_AUTHOR_CREDIT} <${BRELVANE_SUPPORT_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRELVANE_VENDOR_WEB_ADDRESS}")
# The libraries that the programs link are found by dpkg-shlibdeps; the packages that are loaded at run time
# (the window system's plugins), reached through the desktop (the keychain) or only named (the font) are listed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), qt6-qpa-plugins, libssl3, libpq5, \
libqt6keychain1, libmdb3, fonts-liberation2")
include(CPack)
