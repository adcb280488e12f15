// The toolkit's calls that release drawing objects, mapped onto stand-ins of this library that
// keep them to the drawing thread (DrawingRelease.h).
#pragma once

namespace Orvix::Platform {

// Maps the calls for the runtime about to start; call after its configuration is read. Leaves
// them unmapped when this library's own file or its stand-ins cannot be found, since a stand-in
// the runtime cannot resolve would fail in the finalizer. The drawing library itself is loaded
// only when the toolkit first draws.
void MapDrawingReleases() noexcept;

}  // namespace Orvix::Platform
