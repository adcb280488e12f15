# A Debian package of the install tree: `cpack -G DEB` in the build directory.
set(CPACK_PACKAGE_NAME "orvixgui")
set(CPACK_PACKAGE_VENDOR "Orvix")
set(CPACK_PACKAGE_CONTACT "Orvix SDK team <sdk@orvix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "libs")
# The runtime's library, Aravis (and GLib) for the camera library, and the class libraries the component modules reference (mscorlib,
# System.Core); the compiler's own are named for the C++ runtime.
set(ORVIX_MONO_MIN "6.8")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libmonosgen-2.0-1 (>= ${ORVIX_MONO_MIN}), libmono-corlib4.5-cil (>= ${ORVIX_MONO_MIN}), \
libmono-system-core4.0-cil (>= ${ORVIX_MONO_MIN}), libaravis-0.8-0 (>= 0.8.26), libglib2.0-0, \
libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1")
# What the dialogs open their windows with when a display is there; without one they need neither.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libmono-system-windows-forms4.0-cil (>= ${ORVIX_MONO_MIN}), libgdiplus")
include(CPack)
