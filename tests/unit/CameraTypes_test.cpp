// The camera library's types as the library relies on them: layout, and CameraBase's pieces
// exported from the library.
#include "OrvixCamera.h"

#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include "OtherCamera.h"

namespace {

const void* AddressOf(const void* p) { return p; }

TEST(CameraTypes, CameraBaseIsVtablePointerAndOneWord) {
    EXPECT_EQ(sizeof(Orvix::CameraBase), 2 * sizeof(void*));
}

// A bridge that handed over the CameraBase address instead of the Camera or GigECamera part
// must be caught, so the parts must sit at different addresses.
TEST(CameraTypes, DerivedPartsSitAwayFromTheirCameraBase) {
    Orvix::Camera camera;
    Orvix::GigECamera gige;
    EXPECT_NE(AddressOf(&camera), AddressOf(static_cast<Orvix::CameraBase*>(&camera)));
    EXPECT_NE(AddressOf(&gige), AddressOf(static_cast<Orvix::CameraBase*>(&gige)));
    EXPECT_NE(AddressOf(static_cast<Orvix::Camera*>(&gige)), AddressOf(&gige));
    EXPECT_NE(AddressOf(static_cast<Orvix::Camera*>(&gige)),
              AddressOf(static_cast<Orvix::CameraBase*>(&gige)));
}

TEST(CameraTypes, CheckedCastsTellTheKindsApart) {
    Orvix::Camera camera;
    Orvix::GigECamera gige;
    OrvixTest::OtherCamera other;
    Orvix::CameraBase* bases[] = {&camera, &gige, &other};
    EXPECT_EQ(dynamic_cast<Orvix::GigECamera*>(bases[0]), nullptr);
    EXPECT_EQ(dynamic_cast<Orvix::Camera*>(bases[0]), &camera);
    EXPECT_EQ(dynamic_cast<Orvix::GigECamera*>(bases[1]), &gige);
    EXPECT_EQ(dynamic_cast<Orvix::Camera*>(bases[1]), static_cast<Orvix::Camera*>(&gige));
    EXPECT_EQ(dynamic_cast<Orvix::GigECamera*>(bases[2]), nullptr);
    EXPECT_EQ(dynamic_cast<Orvix::Camera*>(bases[2]), nullptr);
}

// The table's symbol size counts two offset words, the type information and the slots; the
// Itanium ABI gives the virtual destructor two slots (complete and deleting), so a table of the
// destructor and 51 operations holds 2 + 1 + 51 entries after the two header words.
TEST(CameraTypes, LibraryExportsCameraBaseConstructorDestructorAndTable) {
    void* library = dlopen(ORVIX_LIBRARY_FILE, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(dlsym(library, "_ZN5Orvix10CameraBaseC2Ev"), nullptr);
    EXPECT_NE(dlsym(library, "_ZN5Orvix10CameraBaseD2Ev"), nullptr);
    void* table = dlsym(library, "_ZTVN5Orvix10CameraBaseE");
    ASSERT_NE(table, nullptr);
    Dl_info info{};
    ElfW(Sym)* symbol = nullptr;
    ASSERT_NE(dladdr1(table, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT), 0);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->st_size, (2 + 2 + 51) * sizeof(void*));
    EXPECT_EQ(std::string(info.dli_fname).find("OrvixGUId_v110.dll") != std::string::npos, true);
    dlclose(library);
}

TEST(CameraTypes, SimulatedCamerasAreUsable) {
    Orvix::GigECamera gige(3);
    Orvix::CameraBase& camera = gige;
    camera.Open();
    camera.SetExposureTime(1000.0);
    EXPECT_DOUBLE_EQ(camera.GetExposureTime(), 1000.0);
    EXPECT_EQ(camera.GetDeviceModelName(), "Orvix GC1290");
    EXPECT_THROW(camera.SetWidth(-1), std::out_of_range);
}

}  // namespace
