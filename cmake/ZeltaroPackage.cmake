# The Debian package, made by CPack from the install step (scripts/package runs it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeltaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
# zeltaro_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(ZELTARO_PACKAGE_MAINTAINER "Zeltaro developers <support@zeltaro.ru>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELTARO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "support console: answer the users of a service by text chat")
set(CPACK_PACKAGE_DESCRIPTION
"The administrators' side of a support chat. The console lists the users of
the service, newest writer first, shows the conversation of the selected user,
stores replies, keeps a read mark per administrator and sends announcements.
While unread messages wait it alerts once a minute with a sound, a notification
and an animated tray icon. The messages live in a shared MySQL or MariaDB
database, reached through the connection file /etc/zeltaro/ZeltaroDB.ini.")
# Libraries the executable links are found by dpkg-shlibdeps. What is loaded at run time is
# invisible to it: the client library (dlopen) and Qt's plugins. The X11 platform plugin comes
# with libqt6gui6, which the executable links; the Wayland one is qt6-wayland; the multimedia
# back ends come with libqt6multimedia6, named here because the executable links it only once
# something plays the alert sound.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmariadb3, qt6-wayland, libqt6multimedia6")
# Tahoma, the window's font; the system sans serves without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine")
include(CPack)
