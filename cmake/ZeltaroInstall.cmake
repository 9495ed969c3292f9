# The install step: the console in a folder of its own, because it looks beside itself for
# ZeltaroDB.ini, the client library and Sound/; a link in bin; and what a desktop needs to show
# it (entry, hicolor icons, AppStream metainfo). Every path below is relative to the prefix,
# so `cmake --install --prefix` and DESTDIR both apply.
include(GNUInstallDirs)

set(ZELTARO_INSTALL_DIR lib/zeltaro)
# The file name the console loads the client library by, beside itself.
set(ZeltaroClientLinkName ${ZELTARO_CLIENT_LIBRARY_NAME})
# Written by whoever runs the desktops; the package only points at it.
set(ZELTARO_CONNECTION_FILE /etc/zeltaro/ZeltaroDB.ini CACHE STRING
    "The connection file an installed console reads, through a link beside the executable")
set(ZELTARO_METAINFO_ID ru.zeltaro.console)

set(zeltaro_dist ${PROJECT_BINARY_DIR}/dist)

# Icons and the alert sound are made by a small program linking the tray's own drawing.
add_executable(zeltaro_desktop_assets dist/DesktopAssets.cpp)
target_link_libraries(zeltaro_desktop_assets PRIVATE zeltaro_options zeltaro_kit)
set(zeltaro_assets ${zeltaro_dist}/Sound/Alert.wav)
foreach(size IN ITEMS 16 32 48 64 128 256)
  list(APPEND zeltaro_assets ${zeltaro_dist}/icons/hicolor/${size}x${size}/apps/zeltaro.png)
endforeach()
add_custom_command(OUTPUT ${zeltaro_assets}
  COMMAND zeltaro_desktop_assets ${zeltaro_dist}
  DEPENDS zeltaro_desktop_assets
  COMMENT "Drawing the icons and writing the alert sound"
  VERBATIM)

# Debian wants the manual page and the changelog compressed, reproducibly (no name, no time).
configure_file(dist/zeltaro.1 ${zeltaro_dist}/zeltaro.1 @ONLY)
configure_file(dist/changelog ${zeltaro_dist}/changelog @ONLY)
configure_file(dist/${ZELTARO_METAINFO_ID}.metainfo.xml.in
               ${zeltaro_dist}/${ZELTARO_METAINFO_ID}.metainfo.xml @ONLY)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(doc IN ITEMS zeltaro.1 changelog)
  add_custom_command(OUTPUT ${zeltaro_dist}/${doc}.gz
    COMMAND ${GZIP_EXECUTABLE} -9nkf ${zeltaro_dist}/${doc}
    DEPENDS ${zeltaro_dist}/${doc}
    VERBATIM)
  list(APPEND zeltaro_assets ${zeltaro_dist}/${doc}.gz)
endforeach()
add_custom_target(zeltaro_desktop_files ALL DEPENDS ${zeltaro_assets})

# The links are made now, in the build folder, and installed as links. Their targets are
# absolute system paths (the client library found at configure time, the connection file),
# or relative to the prefix (bin -> lib), so they hold wherever the tree is unpacked.
set(zeltaro_links ${zeltaro_dist}/links)
file(MAKE_DIRECTORY ${zeltaro_links}/bin ${zeltaro_links}/pkg)
file(CREATE_LINK ../${ZELTARO_INSTALL_DIR}/${PROJECT_NAME} ${zeltaro_links}/bin/zeltaro SYMBOLIC)
file(CREATE_LINK ${ZELTARO_CLIENT_LIBRARY} ${zeltaro_links}/pkg/${ZeltaroClientLinkName} SYMBOLIC)
file(CREATE_LINK ${ZELTARO_CONNECTION_FILE} ${zeltaro_links}/pkg/ZeltaroDB.ini SYMBOLIC)

install(TARGETS ${PROJECT_NAME} RUNTIME DESTINATION ${ZELTARO_INSTALL_DIR})
install(FILES ${zeltaro_links}/pkg/${ZeltaroClientLinkName} ${zeltaro_links}/pkg/ZeltaroDB.ini
        DESTINATION ${ZELTARO_INSTALL_DIR})
install(FILES ${zeltaro_dist}/Sound/Alert.wav DESTINATION ${ZELTARO_INSTALL_DIR}/Sound)
install(FILES ${zeltaro_links}/bin/zeltaro DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES dist/zeltaro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${zeltaro_dist}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${zeltaro_dist}/${ZELTARO_METAINFO_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${zeltaro_dist}/zeltaro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES dist/ZeltaroDB.ini.example dist/copyright ${zeltaro_dist}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zeltaro)
