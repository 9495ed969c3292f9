# One interface target carries the language level, the warnings and the Qt string rules
# for every target of the project.
add_library(zeltaro_options INTERFACE)
target_compile_features(zeltaro_options INTERFACE cxx_std_20)
# A function that runs off its end without its value is an error, never a warning: such a
# slip in a test fixture once crashed every desktop test at random.
target_compile_options(zeltaro_options INTERFACE -Wall -Wextra -Werror=return-type)
target_compile_definitions(zeltaro_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  # Qt 6.4 is the oldest Qt the console builds with: anything deprecated by then is an error.
  QT_DISABLE_DEPRECATED_BEFORE=0x060400
  # The program's name: the executable, the per-user folder and the autostart entry.
  ZELTARO_PROGRAM_NAME="${PROJECT_NAME}"
  ZELTARO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  ZELTARO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  ZELTARO_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  ZELTARO_VERSION_TWEAK=${PROJECT_VERSION_TWEAK})

# zeltaro_include_root(<target> <folder>)
# Gives <target> an include root of its own that holds only <folder> (a path below the source
# tree, such as data/sql), so that "<folder>/X.h" is found by <target> and by what links it, and
# by nothing else: an include of a folder whose target is not linked fails to build, which is
# how the arrows between the folders are kept.
function(zeltaro_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
