// C entry points for a generic feature panel over a binding (OrvixCameraEntry.h): the feature
// tree, invalidation, settings files and user sets. Statuses and errors are as for the entry's
// other calls (0, or -1, -2 lost, -3 gone, with the reason in `error`). A text result is written
// only when it fits; `*needed` gets its bytes with the NUL either way, so a caller with too small
// a buffer asks again with one of that size. Texts are UTF-8, one item a line.
#pragma once

#include <cstdint>

#include "entry/OrvixCameraEntryExport.h"

extern "C" {

// One feature a line, in the tree's order, with tab-separated fields: name, display name,
// description, category path, type, access, available (0/1), locked (0/1), lock reason,
// visibility, unit, representation, minimum, maximum, increment (C-locale numbers) and the
// entries as "name=1" (available) or "name=0", separated by 0x1f. Type, access and visibility
// are the values of Orvix::FeatureKind, FeatureAccess and FeatureVisibility.
ORVIX_ENTRY_API std::int32_t OrvixCamera_ListFeatures(std::uint64_t token, char* buffer,
                                                      std::int32_t bufferSize, std::int32_t* needed,
                                                      char* error, std::int32_t errorSize);
// The names a write of `feature` may change, one a line.
ORVIX_ENTRY_API std::int32_t OrvixCamera_InvalidatedBy(std::uint64_t token, const char* feature,
                                                       char* buffer, std::int32_t bufferSize,
                                                       std::int32_t* needed, char* error,
                                                       std::int32_t errorSize);
// Camera::SaveSettings and LoadSettings; the report one feature a line: "written\t<name>", or
// "refused", "clamped" or "missing" then the name and the reason, tab-separated.
ORVIX_ENTRY_API std::int32_t OrvixCamera_SaveSettings(std::uint64_t token, const char* path,
                                                      char* buffer, std::int32_t bufferSize,
                                                      std::int32_t* needed, char* error,
                                                      std::int32_t errorSize);
// For the control panel: 0 while the device answers, -2 (with the reason) once it is known lost,
// never waiting for a call under way; and a lost camera opened again (Close, then Open in the mode
// it had, its settings replayed), with the replay's report as LoadSettings gives it.
ORVIX_ENTRY_API std::int32_t OrvixCamera_BoundLive(std::uint64_t token, char* error,
                                                   std::int32_t errorSize);
ORVIX_ENTRY_API std::int32_t OrvixCamera_Reconnect(std::uint64_t token, char* buffer,
                                                   std::int32_t bufferSize, std::int32_t* needed,
                                                   char* error, std::int32_t errorSize);
ORVIX_ENTRY_API std::int32_t OrvixCamera_LoadSettings(std::uint64_t token, const char* path,
                                                      char* buffer, std::int32_t bufferSize,
                                                      std::int32_t* needed, char* error,
                                                      std::int32_t errorSize);
// Camera::ListUserSets, one a line; LoadUserSet (save 0) or SaveUserSet (save 1).
ORVIX_ENTRY_API std::int32_t OrvixCamera_ListUserSets(std::uint64_t token, char* buffer,
                                                      std::int32_t bufferSize, std::int32_t* needed,
                                                      char* error, std::int32_t errorSize);
ORVIX_ENTRY_API std::int32_t OrvixCamera_UserSet(std::uint64_t token, const char* name,
                                                 std::int32_t save, char* error,
                                                 std::int32_t errorSize);
}
