# One interface target carries the language level, the warnings and the Qt string rules
# for every target of the project.
add_library(zeltaro_options INTERFACE)
target_compile_features(zeltaro_options INTERFACE cxx_std_20)
target_compile_options(zeltaro_options INTERFACE -Wall -Wextra)
target_compile_definitions(zeltaro_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_FOREACH
  # The program's name: the executable, the per-user folder and the autostart entry.
  ZELTARO_PROGRAM_NAME="${PROJECT_NAME}"
  ZELTARO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  ZELTARO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  ZELTARO_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  ZELTARO_VERSION_TWEAK=${PROJECT_VERSION_TWEAK})
target_include_directories(zeltaro_options INTERFACE ${PROJECT_SOURCE_DIR})
