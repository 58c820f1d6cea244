# Fails when a source file outside the list below includes a header of the web engine
# (WebKit's, JavaScriptCore's, or the generated table that brings them), or when a file
# of the list no longer exists or includes none. The windows and everything else reach
# the engine through the browser, never through its headers.
# cmake -DSOURCE_DIR=... -P check_engine_headers.cmake
cmake_minimum_required(VERSION 3.25)

# The web files.
set(allowed
    platform/gtk/engine_library.cpp  # the loader, which fills the table
    platform/gtk/first_page_hold.cpp
    platform/gtk/gtk_book_search.cpp
    platform/gtk/gtk_browser.cpp
    platform/gtk/gtk_find_bar.cpp
    platform/gtk/page_chords.cpp
    platform/gtk/page_downloads.cpp
    platform/gtk/page_focus.cpp
    platform/gtk/page_guards.cpp
    platform/gtk/page_link_target.cpp
    platform/gtk/page_links.cpp
    platform/gtk/page_reading.cpp
    platform/gtk/page_zoom.cpp
    platform/gtk/web_context.cpp
    tests/engine/engine_test.cpp     # the engine's own table, loaded
    tests/gtk/engine_agreement_test.cpp # the engine itself, linked, against the book's rules
    bench/startup/bare_webview.cpp)  # the bare engine the reader is measured against

set(engine_include
    "#[ \t]*include[ \t]*[<\"](webkit2?/|jsc/|JavaScriptCore/|engine_functions(_table)?\\.h)")

# Every folder of the tree but build trees and hidden ones.
file(GLOB tops RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(files "")
foreach(top IN LISTS tops)
    if(top MATCHES "^\\." OR NOT IS_DIRECTORY ${SOURCE_DIR}/${top}
       OR EXISTS ${SOURCE_DIR}/${top}/CMakeCache.txt)
        continue()
    endif()
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.hpp ${SOURCE_DIR}/${top}/*.c
         ${SOURCE_DIR}/${top}/*.cc ${SOURCE_DIR}/${top}/*.cpp)
    list(APPEND files ${found})
endforeach()
list(LENGTH files count)
if(count LESS 100)
    message(FATAL_ERROR "found only ${count} source files under ${SOURCE_DIR}")
endif()

set(problems "")
foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*${engine_include}")
    if(includes AND NOT file IN_LIST allowed)
        list(APPEND problems "${file}: ${includes}")
    endif()
endforeach()
foreach(file IN LISTS allowed)
    if(NOT EXISTS ${SOURCE_DIR}/${file})
        list(APPEND problems "${file} is listed but does not exist")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*${engine_include}")
    if(NOT includes)
        list(APPEND problems "${file} is listed but includes no engine header: take it off")
    endif()
endforeach()
if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "only the web files may include the engine's headers:\n  ${text}")
endif()
list(LENGTH allowed web)
message("${count} source files; the engine's headers in the ${web} web files only")
