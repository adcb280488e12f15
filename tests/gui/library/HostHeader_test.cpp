// A host that includes only the public header needs nothing of the component runtime.
#include "OrvixGUI.h"

#include <gtest/gtest.h>

#include <type_traits>

#if __has_include(<mono/jit/jit.h>) || __has_include(<jit/jit.h>)
#error "this file must build without the runtime's headers on the include path"
#endif

TEST(HostHeader, DialogsAreOnePointerWide) {
    EXPECT_EQ(sizeof(Orvix::CameraControlDlg), sizeof(void*));
    EXPECT_EQ(sizeof(Orvix::CameraSelectionDlg), sizeof(void*));
}

TEST(HostHeader, DialogsCannotBeCopied) {
    EXPECT_FALSE(std::is_copy_constructible_v<Orvix::CameraControlDlg>);
    EXPECT_FALSE(std::is_copy_assignable_v<Orvix::CameraControlDlg>);
    EXPECT_FALSE(std::is_copy_constructible_v<Orvix::CameraSelectionDlg>);
    EXPECT_FALSE(std::is_copy_assignable_v<Orvix::CameraSelectionDlg>);
}

TEST(HostHeader, ManagedExceptionCarriesTypeAndMessage) {
    const Orvix::ManagedException error("System.IO.FileNotFoundException", "missing module");
    const std::exception& base = error;
    EXPECT_EQ(error.TypeName(), "System.IO.FileNotFoundException");
    EXPECT_EQ(error.Message(), "missing module");
    EXPECT_STREQ(base.what(), "System.IO.FileNotFoundException: missing module");

    const Orvix::ManagedException copy = error;
    EXPECT_STREQ(copy.what(), base.what());
    EXPECT_TRUE(std::is_nothrow_copy_constructible_v<Orvix::ManagedException>);
}
