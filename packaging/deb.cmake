# The Debian package (cpack -G DEB): quillstone_<version>_<arch>.deb.
# Debian files a game's program under /usr/games; the package holds it, the manual pages, the
# copyright file and changelog that Debian policy asks of every package, and the README, which
# says where the cache is, which variables the program reads and how to sign in.

# No mail address is claimed by the project yet; the reserved .invalid domain says so plainly.
set(QLS_DEB_MAINTAINER "quillstone developers <developers@quillstone.invalid>")

# The changelog names the version it describes; it must be the one being packaged.
set(QLS_DEB_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QLS_DEB_CHANGELOG} ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${QLS_DEB_CHANGELOG} _qls_latest LIMIT_COUNT 1)
if(NOT _qls_latest MATCHES "^quillstone \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the latest entry is not for version ${PROJECT_VERSION}: ${_qls_latest}")
endif()

set(QLS_DEB_DOC ${CMAKE_CURRENT_BINARY_DIR}/deb-doc)
add_custom_command(
  OUTPUT ${QLS_DEB_DOC}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${QLS_DEB_CHANGELOG} ${QLS_DEB_DOC}/changelog
  COMMAND gzip -9nf ${QLS_DEB_DOC}/changelog
  DEPENDS ${QLS_DEB_CHANGELOG}
  VERBATIM)
add_custom_target(quillstone_deb_changelog ALL DEPENDS ${QLS_DEB_DOC}/changelog.gz)

# Debian compresses documentation over 4 KiB, as it does the changelog.
add_custom_command(
  OUTPUT ${QLS_DEB_DOC}/README.md.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${QLS_DEB_DOC}/README.md
  COMMAND gzip -9nf ${QLS_DEB_DOC}/README.md
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md
  VERBATIM)
add_custom_target(quillstone_deb_readme ALL DEPENDS ${QLS_DEB_DOC}/README.md.gz)

# The copyright file in Debian's machine-readable format, with the licence text of LICENSE
# (MIT is not among the licences every Debian system holds, so the full text goes in).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _qls_licence)
string(STRIP "${_qls_licence}" _qls_licence)
if(NOT _qls_licence MATCHES "^MIT License\n+Copyright \\(c\\) ([^\n]+)\n+")
  message(FATAL_ERROR "LICENSE does not start with the MIT licence's title and copyright line")
endif()
set(_qls_copyright "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n+Copyright[^\n]*\n+" "" _qls_licence "${_qls_licence}")
string(REPLACE "\n\n" "\n.\n" _qls_licence "${_qls_licence}")
string(REPLACE "\n" "\n " _qls_licence "${_qls_licence}")
file(CONFIGURE OUTPUT ${QLS_DEB_DOC}/copyright CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quillstone
Upstream-Contact: @QLS_DEB_MAINTAINER@

Files: *
Copyright: @_qls_copyright@
License: Expat
 @_qls_licence@
]] @ONLY)

qls_install_program(deb games EXCLUDE_FROM_ALL)
install(FILES ${QLS_DEB_DOC}/copyright ${QLS_DEB_DOC}/changelog.gz ${QLS_DEB_DOC}/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
# Only the "deb" component, in one package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_PACKAGE_CONTACT "${QLS_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line launcher for the Java edition of Minecraft")
# Debian shows the description as it is written: lines under 80 columns, so the line feeds stay.
set(CPACK_PACKAGE_DESCRIPTION
"quillstone installs a version of the game, on its own or with a Fabric,
Quilt, LegacyFabric, Babric, Forge or NeoForge mod loader, together with
its libraries, assets and Java runtime under one main directory, and
starts it, relaying the game's log. It lists the versions the game's
vendor and the loaders publish, plays offline under any player name, and
signs Microsoft accounts in with a device code for online play.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the shared libraries the binary links (dpkg-shlibdeps), plus libarchive,
# which the program opens itself at the first PPMd entry and so dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13")
include(CPack)
