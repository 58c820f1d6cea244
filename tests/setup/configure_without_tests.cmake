# Configures the project afresh with the tests off and GoogleTest made impossible to find;
# fails when the configuration still asks for it.
# cmake -DSOURCE=... -DBINARY=... -DGENERATOR=... -DGUI=ON|OFF -P configure_without_tests.cmake
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
                        -DVELLUMO_TESTS=OFF -DVELLUMO_GUI=${GUI}
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${BINARY})
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring with VELLUMO_TESTS=OFF failed:\n${out}\n${err}")
endif()
