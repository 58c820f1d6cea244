# vellumo_library_needs(<out> <readelf> <file>): the sonames a library or program depends
# on (its DT_NEEDED entries). Shared by the build, which reads WebKit's, and the test
# that reads the reader's.
function(vellumo_library_needs out readelf file)
    execute_process(COMMAND ${readelf} -d ${file} OUTPUT_VARIABLE dynamic
                    RESULT_VARIABLE failed ERROR_VARIABLE err)
    if(failed)
        message(FATAL_ERROR "cannot read ${file}: ${err}")
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
    set(needs "")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE ".*\\[([^]\n]+)\\]$" "\\1" soname "${entry}")
        list(APPEND needs ${soname})
    endforeach()
    set(${out} ${needs} PARENT_SCOPE)
endfunction()
