// A host of cameras alone, built against the installed camera library only: it grabs a frame of
// a simulated camera, and neither the dialogs' library nor the managed runtime is in its process.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OrvixCamera.h"

int main() {
    try {
        Orvix::Camera camera(1);
        camera.Open();
        camera.AcquisitionStart();
        std::vector<unsigned char> frame(camera.GetPayloadSize());
        const std::size_t bytes = camera.Grab(frame.data(), frame.size());
        camera.Close();
        std::ifstream maps("/proc/self/maps");
        const std::string mapped{std::istreambuf_iterator<char>(maps),
                                 std::istreambuf_iterator<char>()};
        const bool gui = mapped.find("OrvixGUId_v110.dll") != std::string::npos;
        const bool runtime = mapped.find("libmonosgen") != std::string::npos;
        std::printf("camera host: frame of %zu bytes, GUI library %s, runtime %s\n", bytes,
                    gui ? "loaded" : "absent", runtime ? "loaded" : "absent");
        return bytes == frame.size() && !gui && !runtime ? 0 : 1;
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
}
