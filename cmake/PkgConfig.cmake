# orvix_install_pc(<template> <name> <component>): a pkg-config module in two forms, chosen when
# it is installed. Under /usr (the Debian packages) its paths are absolute and plain; under any
# other prefix it finds the prefix from its own directory, so that the install stays relocatable.
# Its Version is the headers' version (ORVIXGUI_VERSION_STRING).
set(ORVIX_PC_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
function(orvix_install_pc template name component)
    set(forms "${CMAKE_CURRENT_BINARY_DIR}/pkgconfig")
    set(ORVIX_PC_PREFIX "\${pcfiledir}/${ORVIX_PC_PREFIX_FROM_PC_DIR}")
    configure_file("${template}" "${forms}/relocatable/${name}.pc" @ONLY)
    set(ORVIX_PC_PREFIX "/usr")
    configure_file("${template}" "${forms}/system/${name}.pc" @ONLY)
    install(CODE "
        if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
            set(orvix_pc_form system)
        else()
            set(orvix_pc_form relocatable)
        endif()
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ORVIX_PC_DIR}\" TYPE FILE
             FILES \"${forms}/\${orvix_pc_form}/${name}.pc\")"
        COMPONENT ${component})
endfunction()
