# The Windows build's client library and runtime: Connector/C's header and DLL from the Windows
# kit (scripts/windows-toolchain), the DLLs every program of the build needs beside it, and how
# the build runs its own programs under Wine.

# The console loads the client library from its own folder by the name the console has always
# used on Windows; Connector/C's libmariadb.dll is put there under that name.
set(ZELTARO_CLIENT_LIBRARY_NAME libmysql.dll)
find_path(ZELTARO_MARIADB_INCLUDE_DIR mysql.h PATH_SUFFIXES mariadb include/mariadb REQUIRED)
# The DLL lies in the lib/ folder of the prefix whose include/mariadb/ holds the header.
get_filename_component(zeltaro_mariadb_prefix ${ZELTARO_MARIADB_INCLUDE_DIR}/../.. ABSOLUTE)
find_file(ZELTARO_CLIENT_LIBRARY libmariadb.dll PATHS ${zeltaro_mariadb_prefix}/lib ${ZELTARO_MARIADB_INCLUDE_DIR}/../lib NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(MARIADB_INCLUDE_DIRS ${ZELTARO_MARIADB_INCLUDE_DIR})
add_library(PkgConfig::MARIADB INTERFACE IMPORTED)
target_include_directories(PkgConfig::MARIADB INTERFACE ${ZELTARO_MARIADB_INCLUDE_DIR})

# MinGW's own runtime, which every program of the build links.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE zeltaro_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                OUTPUT_VARIABLE zeltaro_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-sysroot OUTPUT_VARIABLE zeltaro_sysroot OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(ZELTARO_WINPTHREAD_DLL libwinpthread-1.dll
          PATHS ${zeltaro_sysroot}/usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ZELTARO_MINGW_RUNTIME ${zeltaro_libstdcxx} ${zeltaro_libgcc} ${ZELTARO_WINPTHREAD_DLL})
foreach(dll IN LISTS ZELTARO_MINGW_RUNTIME)
  if(NOT EXISTS ${dll})
    message(FATAL_ERROR "MinGW's runtime ${dll} is missing (scripts/windows-toolchain installs it)")
  endif()
endforeach()

# Qt's folders in the kit.
get_target_property(zeltaro_qtcore_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT zeltaro_qtcore_dll)
  get_target_property(zeltaro_qtcore_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(ZELTARO_QT_BIN_DIR ${zeltaro_qtcore_dll} DIRECTORY)
get_filename_component(ZELTARO_QT_PLUGIN_DIR ${ZELTARO_QT_BIN_DIR}/../plugins ABSOLUTE)

# Wine finds the DLLs of Qt and MinGW through WINEPATH, the platform plugins through
# QT_PLUGIN_PATH: the build's programs run where they were built, without copies beside each.
# They run in a Wine prefix of the build's own, so that nothing they write to the registry or
# the per-user folders lands in the user's.
set(zeltaro_runtime_dirs ${ZELTARO_QT_BIN_DIR})
foreach(dll IN LISTS ZELTARO_MINGW_RUNTIME)
  get_filename_component(dir ${dll} DIRECTORY)
  list(APPEND zeltaro_runtime_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES zeltaro_runtime_dirs)
if(NOT CMAKE_CROSSCOMPILING)
  # Built on Windows itself: the build's programs run as they are.
  set(ZELTARO_WINE_RUN "")
  set(ZELTARO_WINE_DRIVE "")
  return()
endif()
# Wine sees the machine's root as drive Z:.
set(ZELTARO_WINE_DRIVE "Z:")
set(ZELTARO_WINEPREFIX ${PROJECT_BINARY_DIR}/wine CACHE PATH "The Wine prefix the build's programs and tests run in")
list(JOIN zeltaro_runtime_dirs ";" zeltaro_winepath)
# Every program of the build runs through this wrapper (the build's tools, CTest's discovery and
# its runs alike): under a Russian locale, so that the ANSI code page is 1251 as on the
# administrators' machines.
set(ZELTARO_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
file(WRITE ${ZELTARO_WINE_RUN} "#!/bin/sh
# Written by CMake: runs a program of this build under Wine.
export WINEPATH='${zeltaro_winepath}'
export QT_PLUGIN_PATH='${ZELTARO_QT_PLUGIN_DIR}'
export WINEPREFIX='${ZELTARO_WINEPREFIX}'
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
exec ${CMAKE_CROSSCOMPILING_EMULATOR} \"$@\"
")
file(CHMOD ${ZELTARO_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELTARO_WINE_RUN})
