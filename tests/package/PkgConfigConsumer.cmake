# Builds the consumer the way a pkg-config user does, with the compiler and nothing else, and runs
# it from a directory of its own. Run with -DPREFIX=... -DSOURCE=... -DWORK_DIR=... -DCXX=...
# [-DMODULE=orvixcamera] [-DLINK_OPTIONS=...] (before the module's flags, as --as-needed must be)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(NOT MODULE)
    set(MODULE orvixgui)
endif()
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/lib/pkgconfig")
execute_process(COMMAND pkg-config --cflags --libs ${MODULE}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND "${CXX}" -std=c++17 ${LINK_OPTIONS} "${SOURCE}" ${flags}
    -o "${WORK_DIR}/orvix_consumer" COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY "${WORK_DIR}/elsewhere")
execute_process(COMMAND "${WORK_DIR}/orvix_consumer" INPUT_FILE /dev/null
    WORKING_DIRECTORY "${WORK_DIR}/elsewhere" COMMAND_ERROR_IS_FATAL ANY)
