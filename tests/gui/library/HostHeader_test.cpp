// A host that includes only the public header needs nothing of the component runtime.
#include "OrvixGUI.h"

#include <gtest/gtest.h>

#include <type_traits>

#if __has_include(<mono/jit/jit.h>) || __has_include(<jit/jit.h>)
#error "this file must build without the runtime's headers on the include path"
#endif

// What the header alone decides, checked where it is compiled: a dialog is one pointer to its
// private record, and neither dialog can be copied; the exception copies without throwing.
static_assert(sizeof(Orvix::CameraControlDlg) == sizeof(void*));
static_assert(sizeof(Orvix::CameraSelectionDlg) == sizeof(void*));
static_assert(!std::is_copy_constructible_v<Orvix::CameraControlDlg>);
static_assert(!std::is_copy_assignable_v<Orvix::CameraControlDlg>);
static_assert(!std::is_copy_constructible_v<Orvix::CameraSelectionDlg>);
static_assert(!std::is_copy_assignable_v<Orvix::CameraSelectionDlg>);
static_assert(std::is_nothrow_copy_constructible_v<Orvix::ManagedException>);

TEST(HostHeader, ManagedExceptionCarriesTypeAndMessage) {
    const Orvix::ManagedException error("System.IO.FileNotFoundException", "missing module");
    const std::exception& base = error;
    EXPECT_EQ(error.TypeName(), "System.IO.FileNotFoundException");
    EXPECT_EQ(error.Message(), "missing module");
    EXPECT_STREQ(base.what(), "System.IO.FileNotFoundException: missing module");

    const Orvix::ManagedException copy = error;
    EXPECT_STREQ(copy.what(), base.what());
}
