// A child process for the camera tests.
//   orvix_camera_helper fake <address> <serial> [<description.xml>]: runs a fake GigE Vision
//     camera until killed, after printing "ready"; with the GenICam description given, or
//     Aravis's own.
//   orvix_camera_helper list: prints each discovered camera's identifier and serial, one a line,
//     after opening and closing each of them.
// Both refuse to run outside a network namespace that has only loopback.
#include <arv.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "NetNamespace.h"
#include "OrvixCamera.h"

int main(int argc, char** argv) {
    const std::string why = OrvixCameraTest::WhyNotPrivate();
    if (!why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "fake") == 0) {
        ArvGvFakeCamera* fake =
            arv_gv_fake_camera_new_full(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
        if (fake == nullptr || arv_gv_fake_camera_is_running(fake) == FALSE) {
            std::fprintf(stderr, "the fake camera did not start on %s\n", argv[2]);
            return 1;
        }
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) {
            pause();
        }
    }
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
            // Opening sets Aravis's check policies, which it announces on stderr by default.
            auto camera = Orvix::CreateCamera(info.guid);
            camera->Open();
            camera->Close();
            std::printf("%s %s\n", Orvix::ToString(info.guid).c_str(), info.serial.c_str());
        }
        return 0;
    }
    std::fprintf(stderr, "usage: %s fake <address> <serial> [<description.xml>] | list\n", argv[0]);
    return 2;
}
