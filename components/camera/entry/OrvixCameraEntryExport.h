// The native entry's exports: the entry is a module of its own (OrvixCameraEntryd_v110), which
// the managed camera module finds by name, so it has a macro of its own; its build defines
// ORVIX_ENTRY_EXPORTS, and the tests that call it import.
#pragma once

#include "OrvixExport.h"

#ifdef ORVIX_ENTRY_EXPORTS
#define ORVIX_ENTRY_API ORVIX_DLL_EXPORT
#else
#define ORVIX_ENTRY_API ORVIX_DLL_IMPORT
#endif
