# Installs the build tree into a fresh prefix, and checks that every public header is there.
# Run with -DBUILD_DIR=... -DPREFIX=... -DSOURCE_DIR=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB headers RELATIVE "${SOURCE_DIR}/include/orvix" "${SOURCE_DIR}/include/orvix/*.h")
foreach(header IN LISTS headers)
    if(NOT EXISTS "${PREFIX}/include/orvix/${header}")
        message(FATAL_ERROR "the install lacks the public header ${header}")
    endif()
endforeach()
