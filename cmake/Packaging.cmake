# Debian packages of the install tree, `cpack -G DEB` in the build directory, along the layers:
# the camera library (needs Aravis, not Mono) with the orvix-camera tool, and its development files; the dialogs' runtime
# (library, component modules, the camera library's managed entry; needs the camera library and
# Mono) and its development files; and the demo apart.
set(CPACK_PACKAGE_NAME "orvixgui")
set(CPACK_PACKAGE_VENDOR "Orvix")
set(CPACK_PACKAGE_CONTACT "Orvix SDK team <sdk@orvix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL camera camera-dev runtime dev)
if(ORVIX_BUILD_EXAMPLES)
    list(APPEND CPACK_COMPONENTS_ALL demo)
endif()
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# What the ELF files need is found by dpkg-shlibdeps; the camera library, which the dialogs' files
# need, is the camera package's (a dependency of its own, below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/lib")
# The libraries that need a sibling (the dialogs' library, the camera entry) carry RUNPATH $ORIGIN.
# Debian frowns on RPATH for public search paths; a run path of $ORIGIN only, for a private
# directory of the package's own (/usr/lib/orvix), is the accepted form.

set(CPACK_COMPONENT_CAMERA_DESCRIPTION
    "Orvix camera library: discovery, GigE Vision and USB3 Vision cameras, and the orvix-camera tool")
set(CPACK_COMPONENT_CAMERA-DEV_DESCRIPTION "Orvix camera library development files: headers, CMake package, pkg-config")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "OrvixGUI camera SDK dialogs")
set(CPACK_COMPONENT_DEV_DESCRIPTION "OrvixGUI development files: headers, CMake package, pkg-config")
set(CPACK_COMPONENT_DEMO_DESCRIPTION "OrvixGUI demo host")
set(CPACK_COMPONENT_CAMERA-DEV_DEPENDS camera)
set(CPACK_COMPONENT_RUNTIME_DEPENDS camera)
set(CPACK_COMPONENT_DEV_DEPENDS runtime camera-dev)
set(CPACK_COMPONENT_DEMO_DEPENDS runtime)

set(CPACK_DEBIAN_CAMERA_PACKAGE_NAME "liborvixcamera2")
set(CPACK_DEBIAN_CAMERA_PACKAGE_SECTION "libs")
set(CPACK_DEBIAN_CAMERA-DEV_PACKAGE_NAME "liborvixcamera-dev")
set(CPACK_DEBIAN_CAMERA-DEV_PACKAGE_SECTION "libdevel")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "liborvixgui2")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME "liborvixgui-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel")
set(CPACK_DEBIAN_DEMO_PACKAGE_NAME "orvixgui-demo")
set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION "misc")

# The class libraries that the component modules reference (mscorlib, System.Core) are managed
# code, which dpkg-shlibdeps does not see.
set(ORVIX_MONO_MIN "6.8")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS
    "libmono-corlib4.5-cil (>= ${ORVIX_MONO_MIN}), libmono-system-core4.0-cil (>= ${ORVIX_MONO_MIN})")
# What the dialogs open their windows with when a display is there; without one they need neither.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS
    "libmono-system-windows-forms4.0-cil (>= ${ORVIX_MONO_MIN}), libgdiplus, libx11-xcb1")

# Each package carries the copyright file Debian expects.
set(orvix_copyright "${PROJECT_BINARY_DIR}/copyright")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" orvix_license)
string(REGEX REPLACE "\n\n" "\n.\n" orvix_license "${orvix_license}")
string(REGEX REPLACE "\n" "\n " orvix_license "${orvix_license}")
file(WRITE "${orvix_copyright}"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: OrvixGUI\n\n"
    "Files: *\n"
    "Copyright: 2026 the OrvixGUI authors\n"
    "License: MIT\n ${orvix_license}\n")
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER "${component}" upper)
    install(FILES "${orvix_copyright}"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}"
        COMPONENT ${component})
endforeach()
include(CPack)
