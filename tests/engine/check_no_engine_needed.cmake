# Fails when the program named by EXE lists WebKit's or JavaScriptCore's library among the
# libraries it needs (DT_NEEDED): it must load them itself, after its window is up.
# cmake -DREADELF=... -DEXE=... -P check_no_engine_needed.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../platform/gtk/library_needs.cmake)
vellumo_library_needs(needs ${READELF} ${EXE})
# The list was read at all: the program needs GTK.
if(NOT needs MATCHES "libgtk-3\\.so")
    message(FATAL_ERROR "read no libgtk-3 among what ${EXE} needs: ${needs}")
endif()
foreach(soname IN LISTS needs)
    if(soname MATCHES "webkit2gtk|javascriptcoregtk")
        message(FATAL_ERROR "${EXE} needs ${soname}")
    endif()
endforeach()
message("${EXE} needs ${needs}")
