# Desktop integration on Linux: what `cmake --install` puts in place and the .deb that CPack builds.
# Included from the top level so CPack sees every install rule.
include(GNUInstallDirs)
# Installing and packaging build only what they install (scripts/package builds those targets),
# not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(QOR_DESKTOP_ID ${QOR_BUNDLE_ID})
# The program finds its shipped tool beside itself (resources/qor), so both live in a private folder
# and the command on PATH is a link to it.
set(QOR_APP_DIR ${CMAKE_INSTALL_LIBDIR}/qor-desktop)
if(CMAKE_INSTALL_LIBDIR MATCHES "/")
  set(QOR_APP_DIR lib/qor-desktop)
endif()

install(TARGETS qor-desktop RUNTIME DESTINATION ${QOR_APP_DIR})
if(QOR_TOOL_BINARY)
  install(PROGRAMS ${QOR_TOOL_BINARY} DESTINATION ${QOR_APP_DIR}/resources RENAME qor)
else()
  install(TARGETS qor_dev RUNTIME DESTINATION ${QOR_APP_DIR}/resources)
endif()
file(RELATIVE_PATH QOR_LINK_TARGET /usr/${CMAKE_INSTALL_BINDIR} /usr/${QOR_APP_DIR}/qor-desktop)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ${QOR_LINK_TARGET} ${CMAKE_BINARY_DIR}/packaging/qor-desktop SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/qor-desktop DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/app.desktop.in ${CMAKE_BINARY_DIR}/packaging/${QOR_DESKTOP_ID}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QOR_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Icons: the drawing itself, and PNGs rendered from it at build time.
find_package(Qt6 6.4 REQUIRED COMPONENTS Svg Gui)
add_executable(render_icons ${CMAKE_CURRENT_LIST_DIR}/render_icons.cpp)
target_link_libraries(render_icons PRIVATE Qt6::Gui Qt6::Svg)
set(QOR_ICON_SIZES 16 24 32 48 64 128 256 512)
set(QOR_ICON_PNGS)
foreach(size ${QOR_ICON_SIZES})
  list(APPEND QOR_ICON_PNGS ${CMAKE_BINARY_DIR}/packaging/icons/${size}.png)
endforeach()
add_custom_command(OUTPUT ${QOR_ICON_PNGS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/icons
  COMMAND render_icons ${CMAKE_CURRENT_LIST_DIR}/icons/app.svg ${CMAKE_BINARY_DIR}/packaging/icons ${QOR_ICON_SIZES}
  DEPENDS render_icons ${CMAKE_CURRENT_LIST_DIR}/icons/app.svg
  COMMENT "Rendering the application icons")
add_custom_target(qor_icons ALL DEPENDS ${QOR_ICON_PNGS})
foreach(size ${QOR_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${QOR_DESKTOP_ID}.png)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/app.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${QOR_DESKTOP_ID}.svg)

# The Debian package's version: a pre-release sorts before its release (0.4.0~alpha.27 < 0.4.0).
string(REPLACE "-" "~" QOR_DEB_VERSION "${QOR_VERSION}")
string(TIMESTAMP QOR_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(QOR_MAINTAINER "QOR desktop team <desktop@qorai.example>")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the package changelog")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qor-desktop.1 ${CMAKE_BINARY_DIR}/packaging/qor-desktop.1 COPYONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/qor-desktop.1.gz
  COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/packaging/qor-desktop.1
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/qor-desktop.1
  COMMENT "Compressing the manual page")
add_custom_target(qor_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/qor-desktop.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/qor-desktop.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qor-desktop)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qor-desktop)
set(CPACK_PACKAGE_VERSION ${QOR_DEB_VERSION})
set(CPACK_PACKAGE_CONTACT ${QOR_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "QorAI")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${QOR_DEB_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://qorai.example/desktop")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "desktop companion of the qor command-line tool
QOR desktop shows every AI coding agent installed on this computer with its
connection to the QorAI model gateway, and connects, disconnects, repairs,
installs and uninstalls them through the qor tool. It shows which settings
were changed in which file, manages sessions, routes and sign-in, and runs
diagnostics and model speed tests. In Chinese and English.")
# Libraries from the binaries themselves; what is loaded at run time (the web engine's helper
# process, the X11 platform plugin, the file opener) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-qpa-plugins, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session | dbus-x11")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
