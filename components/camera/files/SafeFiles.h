// Files the host names, read and written without trusting what the path holds: only regular
// files, read within a cap, written whole or not at all.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "OrvixExport.h"

namespace Orvix::Detail {

// The bytes of the regular file at `path` (a link to one followed); anything else (a FIFO, a
// device, a directory) is refused without waiting on it. Throws std::runtime_error naming
// `what` and `path` for a file that cannot be read or holds more than `cap` bytes, never holding
// more than `cap` bytes.
ORVIX_CAMERA_API std::string ReadRegularFile(const std::string& path, std::size_t cap,
                                             std::string_view what);

// Writes `pieces` in order to a new file beside `path` (mode 0666 less the umask, or the mode of
// the file it replaces), flushes it to disk and renames it over `path`; a failure leaves what
// `path` held as it was and removes the new file. `path` must be a regular file (a link to one
// is followed and the file it names is replaced) or not exist. Throws std::runtime_error naming
// `what` and `path`.
ORVIX_CAMERA_API void ReplaceFile(const std::string& path,
                                  std::initializer_list<std::string_view> pieces,
                                  std::string_view what);

}  // namespace Orvix::Detail
