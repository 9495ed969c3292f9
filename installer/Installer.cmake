# The Windows console's folder, its installer and its portable archive.
#
# `cmake --install` lays out the folder the console runs from: the executable, the client
# library under the name it loads, Qt's DLLs and plugins, MinGW's runtime, the alert sound and
# the example connection file. The `installer` target makes zeltaro-<version>-setup.exe from that
# folder with NSIS (installer/Zeltaro.nsi) and zeltaro-<version>-windows.zip beside it.

set_target_properties(${PROJECT_NAME} PROPERTIES WIN32_EXECUTABLE ON)
# The alert sound and the executable's icon are written by the same small program as on Linux
# (under Wine when cross-built).
set(zeltaro_dist ${PROJECT_BINARY_DIR}/dist)
add_executable(zeltaro_desktop_assets dist/DesktopAssets.cpp)
target_link_libraries(zeltaro_desktop_assets PRIVATE zeltaro_options zeltaro_kit)
add_custom_command(OUTPUT ${zeltaro_dist}/Sound/Alert.wav ${zeltaro_dist}/zeltaro.ico
  COMMAND ${ZELTARO_WINE_RUN} $<TARGET_FILE:zeltaro_desktop_assets> ${ZELTARO_WINE_DRIVE}${zeltaro_dist}
  DEPENDS zeltaro_desktop_assets
  COMMENT "Drawing the icons and writing the alert sound (under Wine)"
  VERBATIM)
add_custom_target(zeltaro_desktop_files ALL DEPENDS ${zeltaro_dist}/Sound/Alert.wav ${zeltaro_dist}/zeltaro.ico)

# The version resource the file's properties show, from the project's four-part version, and
# the icon: the resource is compiled once the icon is drawn, and again when it changes.
set(ZELTARO_ICON_FILE ${zeltaro_dist}/zeltaro.ico)
configure_file(${PROJECT_SOURCE_DIR}/installer/Zeltaro.rc.in ${PROJECT_BINARY_DIR}/installer/Zeltaro.rc @ONLY)
target_sources(${PROJECT_NAME} PRIVATE ${PROJECT_BINARY_DIR}/installer/Zeltaro.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/installer/Zeltaro.rc TARGET_DIRECTORY ${PROJECT_NAME}
  PROPERTIES OBJECT_DEPENDS ${ZELTARO_ICON_FILE})
add_dependencies(${PROJECT_NAME} zeltaro_desktop_files)

set(zeltaro_qt_bin ${ZELTARO_QT_BIN_DIR})
install(TARGETS ${PROJECT_NAME} RUNTIME DESTINATION .)
install(FILES ${ZELTARO_CLIENT_LIBRARY} DESTINATION . RENAME ${ZELTARO_CLIENT_LIBRARY_NAME})
install(FILES ${zeltaro_qt_bin}/Qt6Core.dll ${zeltaro_qt_bin}/Qt6Gui.dll ${zeltaro_qt_bin}/Qt6Widgets.dll
              ${ZELTARO_MINGW_RUNTIME}
        DESTINATION .)
install(FILES ${ZELTARO_QT_PLUGIN_DIR}/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${ZELTARO_QT_PLUGIN_DIR}/styles/qwindowsvistastyle.dll DESTINATION styles)
install(FILES ${ZELTARO_QT_PLUGIN_DIR}/imageformats/qico.dll DESTINATION imageformats)
# Connector/C's authentication plugins (caching_sha2_password and the like), where it looks.
get_filename_component(zeltaro_mariadb_lib ${ZELTARO_CLIENT_LIBRARY} DIRECTORY)
if(EXISTS ${zeltaro_mariadb_lib}/mariadb/plugin)
  install(DIRECTORY ${zeltaro_mariadb_lib}/mariadb/plugin/ DESTINATION plugin FILES_MATCHING PATTERN "*.dll")
endif()
install(FILES ${zeltaro_dist}/Sound/Alert.wav DESTINATION Sound)
install(FILES dist/ZeltaroDB.ini.example DESTINATION .)

# zeltaro-<version>-setup.exe and the portable .zip, from the installed folder.
find_program(ZELTARO_MAKENSIS makensis)
if(ZELTARO_MAKENSIS)
  add_custom_target(installer
    COMMAND ${PROJECT_SOURCE_DIR}/installer/make-installer ${PROJECT_BINARY_DIR} ${PROJECT_VERSION}
    DEPENDS ${PROJECT_NAME} zeltaro_desktop_files
    COMMENT "Making zeltaro-${PROJECT_VERSION}-setup.exe and the portable archive"
    VERBATIM)
endif()
