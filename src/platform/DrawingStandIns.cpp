#include "DrawingStandIns.h"

#include <dlfcn.h>
#include <mono/metadata/loader.h>

#include <cstdlib>
#include <memory>

#include "DrawingRelease.h"

// The drawing library's calls that free one object, as the toolkit's managed half declares them
// (a status from one pointer).
// clang-format off
#define ORVIX_DRAWING_RELEASES(X) \
    X(GdipDeleteGraphics) \
    X(GdipDisposeImage) \
    X(GdipDeleteStringFormat) \
    X(GdipDeleteFont) \
    X(GdipDeleteFontFamily) \
    X(GdipDeleteBrush) \
    X(GdipDeletePen) \
    X(GdipDeleteRegion) \
    X(GdipDeletePath) \
    X(GdipDeleteMatrix) \
    X(GdipDisposeImageAttributes) \
    X(GdipDeletePathIter) \
    X(GdipDeleteCustomLineCap) \
    X(GdipDeletePrivateFontCollection) \
    X(GdipDeleteCachedBitmap)
// clang-format on

namespace {

// What the runtime's own configuration maps the toolkit's "gdiplus" to.
constexpr const char* kDrawingLibrary = "libgdiplus.so.0";
constexpr int kNotInitialized = 18;  // the drawing library's GdiplusNotInitialized

void* DrawingLibrary() noexcept {
    // Loaded by then through the toolkit; held for the process's life.
    static void* const library = dlopen(kDrawingLibrary, RTLD_NOW | RTLD_LOCAL);
    return library;
}

void* Real(const char* name) noexcept {
    void* library = DrawingLibrary();
    return library == nullptr ? nullptr : dlsym(library, name);
}

using Orvix::Platform::DrawingReleases;

}  // namespace

#define ORVIX_STAND_IN(name)                                                                  \
    extern "C" __attribute__((visibility("default"))) int OrvixDrawing_##name(void* object) { \
        static const auto real = reinterpret_cast<DrawingReleases::Release>(Real(#name));     \
        return real == nullptr ? DrawingReleases::kOk                                         \
                               : DrawingReleases::Process().Free(real, object);               \
    }
ORVIX_DRAWING_RELEASES(ORVIX_STAND_IN)
#undef ORVIX_STAND_IN

// Every paint and every new form's font measure makes a Graphics of a window: the thread that
// asks is the one that draws, and it frees what waits first.
extern "C" __attribute__((visibility("default"))) int OrvixDrawing_GdipCreateFromXDrawable_linux(
    unsigned long drawable, void* display, void** graphics) {
    using Create = int (*)(unsigned long, void*, void**);
    static const auto real = reinterpret_cast<Create>(Real("GdipCreateFromXDrawable_linux"));
    DrawingReleases::Process().BeforeDrawing();
    return real == nullptr ? kNotInitialized : real(drawable, display, graphics);
}

// For the tests: releases queued in all, and those still waiting.
extern "C" __attribute__((visibility("default"))) unsigned long long OrvixDrawing_Deferred() {
    return DrawingReleases::Process().Deferred();
}
extern "C" __attribute__((visibility("default"))) unsigned long long OrvixDrawing_Pending() {
    return DrawingReleases::Process().Pending();
}

namespace Orvix::Platform {

void MapDrawingReleases() noexcept {
    struct Call {
        const char* name;
        const char* standIn;
    };
#define ORVIX_CALL(name) {#name, "OrvixDrawing_" #name},
    static constexpr Call kCalls[] = {ORVIX_DRAWING_RELEASES(ORVIX_CALL){
        "GdipCreateFromXDrawable_linux", "OrvixDrawing_GdipCreateFromXDrawable_linux"}};
#undef ORVIX_CALL
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&OrvixDrawing_GdipDeleteGraphics), &self) == 0 ||
        self.dli_fname == nullptr || self.dli_fname[0] != '/') {
        return;
    }
    const std::unique_ptr<char, decltype(&std::free)> path(realpath(self.dli_fname, nullptr),
                                                           &std::free);
    void* const own = path == nullptr ? nullptr : dlopen(path.get(), RTLD_NOW | RTLD_NOLOAD);
    bool resolvable = own != nullptr;
    for (const Call& call : kCalls) {
        resolvable = resolvable && dlsym(own, call.standIn) != nullptr;
    }
    if (own != nullptr) {
        dlclose(own);
    }
    if (!resolvable) {
        return;
    }
    // The toolkit names the library both ways.
    for (const char* dll : {"gdiplus", "gdiplus.dll"}) {
        for (const Call& call : kCalls) {
            mono_dllmap_insert(nullptr, dll, call.name, path.get(), call.standIn);
        }
        // Inserted last, so looked at first: the runtime takes the first entry's library for
        // every call of that name, and this keeps it the drawing library for all the others.
        mono_dllmap_insert(nullptr, dll, nullptr, kDrawingLibrary, nullptr);
    }
}

}  // namespace Orvix::Platform
