// The camera library's abstract camera: its constructor, destructor and virtual table live here
// so that hosts and the library share one copy.
#include "OrvixCamera.h"

namespace Orvix {

CameraBase::CameraBase() = default;
CameraBase::~CameraBase() = default;

}  // namespace Orvix
