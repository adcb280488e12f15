// Symbol visibility for the OrvixGUI library: everything is hidden unless marked.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define ORVIX_API __attribute__((visibility("default")))
#else
#define ORVIX_API
#endif
