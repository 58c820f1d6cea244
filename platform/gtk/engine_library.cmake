# The web engine. The programs do not link it: they load it at run time
# (engine_library.h), by the names the dynamic loader knows its libraries by, and call
# it through a table generated from engine_symbols.txt (function_table.cmake).

include(${CMAKE_CURRENT_LIST_DIR}/function_table.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/library_needs.cmake)

# vellumo_library_soname(<out> <library file>): the name the dynamic loader knows the
# library by (its DT_SONAME), read from the file.
function(vellumo_library_soname out file)
    if(NOT CMAKE_READELF)
        message(FATAL_ERROR "readelf is needed to read ${file}'s name")
    endif()
    execute_process(COMMAND ${CMAKE_READELF} -d ${file} OUTPUT_VARIABLE dynamic
                    RESULT_VARIABLE failed ERROR_VARIABLE err)
    if(failed OR NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[([^]\n]+)\\]")
        message(FATAL_ERROR "cannot read the soname of ${file}: ${err}")
    endif()
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

if(VELLUMO_GUI)
    # The files pkg-config named, and the names the loader knows them by.
    foreach(library webkit2gtk-4.1 javascriptcoregtk-4.1)
        set(file "")
        foreach(candidate IN LISTS WEBKIT_LINK_LIBRARIES)
            get_filename_component(candidate_name ${candidate} NAME)
            if(candidate_name MATCHES "^lib${library}\\.so")
                set(file ${candidate})
            endif()
        endforeach()
        if(NOT file)
            message(FATAL_ERROR "pkg-config named no lib${library}.so for webkit2gtk-4.1")
        endif()
        vellumo_library_soname(soname ${file})
        list(APPEND engine_sonames ${soname})
        list(APPEND engine_files ${file})
    endforeach()
    list(GET engine_sonames 0 VELLUMO_ENGINE_SONAME)
    list(GET engine_sonames 1 VELLUMO_ENGINE_JSC_SONAME)
    # The jsc_* functions are looked up on WebKit's handle: that finds them in the
    # libraries it depends on, so JavaScriptCore must be one of them.
    list(GET engine_files 0 webkit_file)
    vellumo_library_needs(webkit_needs ${CMAKE_READELF} ${webkit_file})
    if(NOT VELLUMO_ENGINE_JSC_SONAME IN_LIST webkit_needs)
        message(FATAL_ERROR "${VELLUMO_ENGINE_SONAME} does not depend on "
                            "${VELLUMO_ENGINE_JSC_SONAME}")
    endif()
    # What the reader's Debian packages (bookpack --deb) must depend on besides what it
    # links: the files of the engine's libraries here, by the names the loader knows
    # them by, whose packages dpkg names.
    set(VELLUMO_ENGINE_LOADED_FILES "")
    foreach(i 0 1)
        list(GET engine_files ${i} file)
        list(GET engine_sonames ${i} soname)
        get_filename_component(dir ${file} DIRECTORY)
        if(NOT EXISTS ${dir}/${soname})
            message(FATAL_ERROR "${dir}/${soname} does not exist")
        endif()
        list(APPEND VELLUMO_ENGINE_LOADED_FILES ${dir}/${soname})
    endforeach()
    string(REPLACE ";" ":" VELLUMO_ENGINE_LOADED_FILES "${VELLUMO_ENGINE_LOADED_FILES}")
    # It is opened through GModule (engine_library.cpp says why).
    pkg_check_modules(GMODULE REQUIRED IMPORTED_TARGET gmodule-no-export-2.0)
    find_package(Threads REQUIRED)
    message(STATUS "WebKit is loaded at run time as ${VELLUMO_ENGINE_SONAME}")
endif()
