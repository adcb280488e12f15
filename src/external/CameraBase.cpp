// The camera library's abstract camera: this library exports its constructor, destructor and
// virtual table too, so that a host built against the dialogs finds them here; the camera library
// defines the same pieces so that it stands alone, and the dynamic linker binds every use to one
// copy.
#include "OrvixCamera.h"

namespace Orvix {

CameraBase::CameraBase() = default;
CameraBase::~CameraBase() = default;

}  // namespace Orvix
