// The outside managed modules as this library calls them: module, namespace and class names of
// every managed type the bridges use. The tag types give gcroot<T> its T.
#pragma once

namespace OrvixManaged {

inline constexpr const char* kModule = "OrvixManagedd_v110";

struct ManagedCamera {
    static constexpr const char* kModule = OrvixManaged::kModule;
    static constexpr const char* kNamespace = "OrvixManaged";
    static constexpr const char* kClass = "ManagedCamera";
};
struct ManagedGigECamera {
    static constexpr const char* kModule = OrvixManaged::kModule;
    static constexpr const char* kNamespace = "OrvixManaged";
    static constexpr const char* kClass = "ManagedGigECamera";
};
// Fields of the managed camera identifier, in the order of ZetGuid's words.
inline constexpr const char* kZetGuidFields[4] = {"value0", "value1", "value2", "value3"};

namespace Gui {

inline constexpr const char* kModule = "OrvixCameraControld_v110";

struct CameraControlDialog {
    static constexpr const char* kModule = Gui::kModule;
    static constexpr const char* kNamespace = "OrvixManaged.Gui";
    static constexpr const char* kClass = "CameraControlDialog";
};
struct CameraSelectionDialog {
    static constexpr const char* kModule = Gui::kModule;
    static constexpr const char* kNamespace = "OrvixManaged.Gui";
    static constexpr const char* kClass = "CameraSelectionDialog";
};

}  // namespace Gui
}  // namespace OrvixManaged
