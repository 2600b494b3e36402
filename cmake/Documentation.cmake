# What is installed for readers: the manual pages (share/man/man1) and, in share/doc/brelvane, the Debian
# changelog and the copyright file. Every piece is made at build time from a file maintained in the repository,
# so that `cmake --install` and the Debian package install the same files.
include(GNUInstallDirs)

find_program(GZIP_EXECUTABLE gzip)
if(NOT GZIP_EXECUTABLE)
    message(FATAL_ERROR "gzip compresses the manual pages and the changelog: install it (Debian package gzip)")
endif()

# The package's own folder under share/doc is named after the Debian package, not after the CMake project.
set(BRELVANE_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/brelvane")
set(BRELVANE_DOC_BUILD_DIR "${PROJECT_BINARY_DIR}/doc")
set(brelvane_gzipped_files)

# Copies TEMPLATE to NAME in the build's doc folder with @VARIABLE@ references replaced, gzips it at build
# time, and installs NAME.gz into DESTINATION. gzip -9n: the best compression and no name or time stamp in the
# header, so that the same sources give the same bytes (Debian's manual pages and changelogs are made so).
function(brelvane_install_gzipped template name destination)
    set(plain "${BRELVANE_DOC_BUILD_DIR}/${name}")
    configure_file("${template}" "${plain}" @ONLY)
    add_custom_command(OUTPUT "${plain}.gz"
        COMMAND "${GZIP_EXECUTABLE}" -9n --force --keep "${plain}"
        DEPENDS "${plain}" VERBATIM)
    install(FILES "${plain}.gz" DESTINATION "${destination}")
    set(brelvane_gzipped_files ${brelvane_gzipped_files} "${plain}.gz" PARENT_SCOPE)
endfunction()

# The manual pages.
brelvane_install_gzipped("${PROJECT_SOURCE_DIR}/docs/man/brelvane.1" brelvane.1 "${CMAKE_INSTALL_MANDIR}/man1")
brelvane_install_gzipped("${PROJECT_SOURCE_DIR}/docs/man/brelvane-admin.1" brelvane-admin.1
                         "${CMAKE_INSTALL_MANDIR}/man1")

# The Debian changelog, resources/debian/changelog, is kept by hand; the build signs its entries with
# BRELVANE_MAINTAINER (cmake/Installation.cmake). Its newest entry must be this version's, so that a version
# raised without an entry stops here rather than ship a changelog that ends a release early. The package's
# version has no Debian revision (the package is made here from the sources, not from a separate upstream
# release), so Debian counts it as native and its changelog is changelog.gz.
set(brelvane_changelog "${PROJECT_SOURCE_DIR}/resources/debian/changelog")
file(STRINGS "${brelvane_changelog}" brelvane_changelog_top LIMIT_COUNT 1)
if(NOT brelvane_changelog_top MATCHES "^brelvane \\(([^)]+)\\) ")
    message(FATAL_ERROR "${brelvane_changelog} does not begin with an entry \"brelvane (VERSION) ...\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "The newest entry of ${brelvane_changelog} is for ${CMAKE_MATCH_1}, the project is "
                        "${PROJECT_VERSION}: add the entry for ${PROJECT_VERSION}")
endif()
brelvane_install_gzipped("${brelvane_changelog}" changelog "${BRELVANE_DOC_DIR}")

# The copyright file, in Debian's machine-readable format: Brelvane's own files and the third-party code
# compiled into the programs (the SQLCipher amalgamation, cmake/SqlCipher.cmake). Debian wants it uncompressed.
configure_file("${PROJECT_SOURCE_DIR}/resources/debian/copyright.in" "${BRELVANE_DOC_BUILD_DIR}/copyright" @ONLY)
install(FILES "${BRELVANE_DOC_BUILD_DIR}/copyright" DESTINATION "${BRELVANE_DOC_DIR}")

add_custom_target(brelvane_docs ALL DEPENDS ${brelvane_gzipped_files})
