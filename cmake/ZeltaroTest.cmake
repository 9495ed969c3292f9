# zeltaro_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LOCK <resource>] [TIMEOUT <s>]
#                  [PROPERTIES <ctest properties...>])
# One GoogleTest program, linked with the shared test main and support code, its cases
# registered with CTest one by one. LOCK serialises tests that disturb a shared resource;
# PROPERTIES are given to every case.
function(zeltaro_add_test name)
  cmake_parse_arguments(ARG "" "LOCK;TIMEOUT" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zeltaro_options zeltaro_testsupport ${ARG_LIBS})
  # A test that includes the window's header must be compiled against the ui_ header of the
  # form as it is now: after an edit of the .ui, uic runs before any test compiles.
  add_dependencies(${name} zeltaro_console_autogen)
  set(props ${ARG_PROPERTIES})
  if(ARG_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_LOCK})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Case names come from the name generators or the index, never from printed values
    # (a struct prints as raw bytes, pointers included, which differ from run to run).
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${props})
endfunction()
