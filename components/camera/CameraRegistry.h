// The camera objects alive in the process, and bindings to them for code that holds a camera by
// its address (the managed camera module, through the entry): a binding's token names one camera
// object, never a later one made at the same address, and a call made through it holds the camera
// for the call's length, so that destroying the camera waits for calls under way and then fails
// the later ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "OrvixCamera.h"

namespace Orvix::Detail {

class CameraDevice;
struct LiveCamera;

// Each Camera registers itself when made. Unregistering refuses new calls through its bindings,
// runs `retire` (which ends waits under way), then waits for calls under way to end.
void RegisterCamera(Camera& camera, Transport transport);
void UnregisterCamera(Camera& camera, const std::function<void()>& retire);

// A token for the live camera object at that address; 0 when there is none.
ORVIX_API std::uint64_t BindCamera(const Camera* camera);
ORVIX_API void UnbindCamera(std::uint64_t token);

// One call through a binding. camera() is null when the token is unknown or its camera is gone.
class ORVIX_API BoundCall {
  public:
    explicit BoundCall(std::uint64_t token);
    ~BoundCall();
    BoundCall(const BoundCall&) = delete;
    BoundCall& operator=(const BoundCall&) = delete;

    Camera* camera() const { return m_camera; }
    // How the camera reaches its device; meaningful only while camera() is not null.
    Transport transport() const;

  private:
    std::shared_ptr<LiveCamera> m_live;
    Camera* m_camera = nullptr;
};

}  // namespace Orvix::Detail
