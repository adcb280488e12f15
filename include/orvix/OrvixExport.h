// Export macros of the two libraries, after {fmt}'s FMT_API. ORVIX_CAMERA_API marks what the
// camera library (OrvixCamerad_v110) exports, ORVIX_GUI_API what the GUI library (OrvixGUId_v110)
// exports. Each library's build defines its own ORVIX_CAMERA_EXPORTS or ORVIX_GUI_EXPORTS and so
// exports; every other compilation imports.
//
//                      building the library           using it
//   Windows (MSVC,     __declspec(dllexport)          __declspec(dllimport)
//   MinGW, Cygwin)
//   GCC, Clang         visibility("default")          visibility("default")
//   other compilers    nothing                        nothing
//
// On ELF the import side is default visibility too: a host built with -fvisibility=hidden must
// not take the libraries' classes, and their type information, for hidden ones of its own.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#define ORVIX_DLL_EXPORT __declspec(dllexport)
#define ORVIX_DLL_IMPORT __declspec(dllimport)
#elif defined(__GNUC__) || defined(__clang__)
#define ORVIX_DLL_EXPORT __attribute__((visibility("default")))
#define ORVIX_DLL_IMPORT __attribute__((visibility("default")))
#else
#define ORVIX_DLL_EXPORT
#define ORVIX_DLL_IMPORT
#endif

#ifdef ORVIX_CAMERA_EXPORTS
#define ORVIX_CAMERA_API ORVIX_DLL_EXPORT
#else
#define ORVIX_CAMERA_API ORVIX_DLL_IMPORT
#endif

#ifdef ORVIX_GUI_EXPORTS
#define ORVIX_GUI_API ORVIX_DLL_EXPORT
#else
#define ORVIX_GUI_API ORVIX_DLL_IMPORT
#endif

// CameraBase's constructor, destructor, table and type information are defined in both libraries
// (OrvixCameraBase.h says why), so both builds export them: under ORVIX_CAMERA_API the GUI
// library's build would see dllimport, and what is declared dllimport cannot be defined there
// (MSVC refuses it; MinGW drops the marking and exports nothing). Using them:
// - ELF: default visibility. The dynamic linker binds every use in the process, the two
//   libraries' own included, to the first copy it finds.
// - Windows: no dllimport, which would reach the pieces through one DLL's import table as
//   imported data, while two DLLs hold them. Plain, a host calls the constructor and destructor
//   through the thunks of whichever import library it links first (a host of cameras alone, the
//   camera library's; the copies are the same) and keeps type information of its own, which MSVC
//   and MinGW compare by name. CameraBase has no static data, so nothing needs an import table.
#if defined(ORVIX_CAMERA_EXPORTS) || defined(ORVIX_GUI_EXPORTS)
#define ORVIX_CAMERA_BASE_API ORVIX_DLL_EXPORT
#elif defined(_WIN32) || defined(__CYGWIN__)
#define ORVIX_CAMERA_BASE_API
#else
#define ORVIX_CAMERA_BASE_API ORVIX_DLL_IMPORT
#endif

// The one macro of earlier releases, for hosts that name it: the camera library's, which every
// host of either library links. New code names the library.
#ifndef ORVIX_API
#define ORVIX_API ORVIX_CAMERA_API
#endif
