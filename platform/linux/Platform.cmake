# What the Linux implementations link, for themselves only: the loader (dlopen) for the client
# library, Qt D-Bus for the StatusNotifier watcher and the notification server, and xcb for the
# XEmbed tray's selection. iconv is part of the C library. Qt Multimedia plays the alert sound,
# for whoever links the platform.
target_link_libraries(zeltaro_platform PUBLIC Qt6::Multimedia)
find_package(Qt6 REQUIRED COMPONENTS DBus)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
target_link_libraries(zeltaro_platform PRIVATE Qt6::DBus PkgConfig::XCB ${CMAKE_DL_LIBS})
