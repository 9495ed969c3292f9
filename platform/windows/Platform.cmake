# What the Windows implementations link, for themselves only: the shell for the per-user folder,
# the registry (advapi32) for the autostart value, winmm for the alert sound and Winsock for
# cutting a connection short. The client library is loaded with LoadLibrary, the character sets
# converted by the system's code pages.
target_link_libraries(zeltaro_platform PRIVATE shell32 advapi32 winmm ws2_32)
# The system's wide-character calls by their W names, and nothing of the old Windows headers
# that clashes with the standard library (min, max).
target_compile_definitions(zeltaro_platform PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
