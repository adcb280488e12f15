# Configures, builds and installs the project with -DBUILD_TESTING=OFF, GoogleTest and Google
# Benchmark made unfindable. Usage: cmake -DSOURCE=... -DWORK_DIR=... -DCXX=... -P LibraryOnly.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK_DIR}/build" -DBUILD_TESTING=OFF
    "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "-DCMAKE_INSTALL_PREFIX=${WORK_DIR}/prefix"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build" --parallel 4
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${WORK_DIR}/build" COMMAND_ERROR_IS_FATAL ANY
    OUTPUT_QUIET)
foreach(file include/orvix/OrvixVersion.h include/orvix/OrvixGUI.h lib/orvix/OrvixGUId_v110.dll
        lib/cmake/OrvixGUI/OrvixGUIConfig.cmake)
    if(NOT EXISTS "${WORK_DIR}/prefix/${file}")
        message(FATAL_ERROR "the install lacks ${file}")
    endif()
endforeach()
