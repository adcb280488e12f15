// The camera library's types as the library relies on them: layout, and CameraBase's pieces
// exported from the library.
#include "OrvixCamera.h"

#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "OrvixVersion.h"
#include "OtherCamera.h"
#include "ShellRun.h"

namespace {

// CameraBase is its table pointer and one word, the layout the bridge and the host share.
static_assert(std::is_polymorphic_v<Orvix::CameraBase>);
static_assert(sizeof(Orvix::CameraBase) == 2 * sizeof(void*));

const void* AddressOf(const void* p) { return p; }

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

// A class derived from CameraBase alone reads a device index of 0, not what its storage held.
TEST(CameraTypes, CameraBaseStartsTheDeviceIndexAtZero) {
    alignas(OrvixTest::OtherCamera) unsigned char storage[sizeof(OrvixTest::OtherCamera)];
    // Volatile, so that the compiler keeps the fill though the object's life begins after it.
    volatile unsigned char* fill = storage;
    for (std::size_t i = 0; i < sizeof storage; ++i) {
        fill[i] = 0xab;
    }
    auto* other = new (storage) OrvixTest::OtherCamera(OrvixTest::OtherCamera::KeepIndex{});
    EXPECT_EQ(other->Index(), 0u);
    other->~OtherCamera();
}

// The interface's one length limit, as its errors list it: the refused name leaves the old one.
// A class that derives from DeviceInfo and overrides nothing answers as a simulated device does,
// with the library's version; the answers are the library's, not the header's.
TEST(CameraTypes, DeviceInfoAnswersAsASimulatedDevice) {
    struct OwnDevice : Orvix::DeviceInfo {};
    const OwnDevice own;
    const Orvix::DeviceInfo& info = own;
    Orvix::Camera camera(2);
    const Orvix::DeviceInfo& simulated = camera;
    EXPECT_STREQ(info.DeviceVendorName(), "Orvix");
    EXPECT_STREQ(info.DeviceManufacturerInfo(), "Orvix simulated device");
    EXPECT_STREQ(info.DeviceVersion(), ORVIXGUI_VERSION_STRING);
    EXPECT_STREQ(simulated.DeviceVendorName(), info.DeviceVendorName());
    EXPECT_STREQ(simulated.DeviceManufacturerInfo(), info.DeviceManufacturerInfo());
    EXPECT_STREQ(simulated.DeviceVersion(), ORVIXGUI_VERSION_STRING);
}

TEST(CameraTypes, UserIdOverSixteenCharactersIsRefused) {
    Orvix::Camera camera(1);
    camera.Open();
    const std::string longest(16, 'a');
    camera.SetDeviceUserID(longest);
    EXPECT_EQ(camera.GetDeviceUserID(), longest);
    EXPECT_THROW(camera.SetDeviceUserID(std::string(17, 'b')), std::length_error);
    EXPECT_EQ(camera.GetDeviceUserID(), longest);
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

// What the dynamic symbol table of a built library defines, one mangled name a line.
std::string Defined(const std::string& file) {
    return OrvixTest::RunShell("nm -D --defined-only '" + std::string(ORVIX_LIBRARY_DIR) + "/" +
                               file + "' | awk '{ print $3 }'")
        .output;
}

bool Has(const std::string& symbols, const std::string& name) {
    return symbols.find("\n" + name + "\n") != std::string::npos ||
           symbols.rfind(name + "\n", 0) == 0;
}

std::string Needed(const std::string& file) {
    return OrvixTest::RunShell("readelf -d '" + std::string(ORVIX_LIBRARY_DIR) + "/" + file + "'")
        .output;
}

// The camera library stands alone: its classes' tables and type information are its own, and it
// needs neither this library nor the runtime. This library defines CameraBase's pieces too, and
// reaches the other camera classes' type information (for the bridge's checked casts) in the
// camera library, which it links.
TEST(CameraTypes, CameraLibraryHoldsItsClassesAndNeedsNoGuiLibrary) {
    const std::string gui = Defined("OrvixGUId_v110.dll");
    const std::string camera = Defined("OrvixCamerad_v110.dll");
    const std::string entry = Defined("OrvixCameraEntryd_v110.dll");
    ASSERT_FALSE(gui.empty());
    ASSERT_FALSE(camera.empty());
    for (const char* type : {"6Camera", "10GigECamera", "10DeviceInfo", "12GevInterface"}) {
        for (const char* kind : {"_ZTIN5Orvix", "_ZTVN5Orvix"}) {
            const std::string name = std::string(kind) + type + "E";
            EXPECT_TRUE(Has(camera, name)) << name;
            EXPECT_FALSE(Has(gui, name)) << name;
            EXPECT_FALSE(Has(entry, name)) << name;
        }
    }
    for (const char* piece : {"_ZTIN5Orvix10CameraBaseE", "_ZTVN5Orvix10CameraBaseE",
                              "_ZN5Orvix10CameraBaseC2Ev", "_ZN5Orvix10CameraBaseD2Ev"}) {
        EXPECT_TRUE(Has(gui, piece)) << piece;
        EXPECT_TRUE(Has(camera, piece)) << piece;
    }
    const std::string cameraNeeds = Needed("OrvixCamerad_v110.dll");
    ASSERT_NE(cameraNeeds.find("NEEDED"), std::string::npos);
    EXPECT_EQ(cameraNeeds.find("OrvixGUI"), std::string::npos) << cameraNeeds;
    EXPECT_EQ(cameraNeeds.find("libmono"), std::string::npos) << cameraNeeds;
    EXPECT_NE(Needed("OrvixGUId_v110.dll").find("OrvixCamerad_v110.dll"), std::string::npos);
}

}  // namespace
