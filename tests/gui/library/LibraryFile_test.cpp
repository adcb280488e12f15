// The library as a file: its name and soname, and what it exports.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <gtest/gtest.h>

#include <string>

#include "OrvixGUI.h"

namespace {

class LibraryFile : public testing::Test {
  protected:
    void SetUp() override {
        m_library = dlopen(ORVIX_LIBRARY_FILE, RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE(m_library, nullptr);
    }
    void TearDown() override {
        if (m_library != nullptr) {
            dlclose(m_library);
        }
    }
    void* m_library = nullptr;
};

TEST_F(LibraryFile, FileNameAndSonameAreTheLibrarysOwnName) {
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(m_library, RTLD_DI_LINKMAP, &map), 0);
    const std::string path = map->l_name;
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "OrvixGUId_v110.dll");

    const char* strings = nullptr;
    ElfW(Xword) soname = 0;
    bool hasSoname = false;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_STRTAB) {
            strings = reinterpret_cast<const char*>(entry->d_un.d_ptr);
        } else if (entry->d_tag == DT_SONAME) {
            soname = entry->d_un.d_val;
            hasSoname = true;
        }
    }
    ASSERT_TRUE(hasSoname);
    ASSERT_NE(strings, nullptr);
    EXPECT_STREQ(strings + soname, "OrvixGUId_v110.dll");
}

// The hidden names are those the library's own symbol table holds (nm shows them as local).
TEST_F(LibraryFile, ExportsThePublicClassesAndHidesTheRest) {
    for (const char* exported :
         {"_ZN5Orvix16CameraControlDlgC1Ev", "_ZN5Orvix16CameraControlDlg4ShowEPv",
          "_ZN5Orvix18CameraSelectionDlg9ShowModalEPbPNS_7ZetGuidEPj",
          "_ZNK5Orvix16ManagedException4whatEv"}) {
        EXPECT_NE(dlsym(m_library, exported), nullptr) << exported;
    }
    for (const char* hidden :
         {"_ZN5Orvix7Dialogs9WideTitleC1EPKc", "_ZN5Orvix8Platform12EnterRuntimeEv",
          "_ZN5Orvix8Resolver10SimpleNameESt17basic_string_viewIcSt11char_traitsIcEE"}) {
        EXPECT_EQ(dlsym(m_library, hidden), nullptr) << hidden;
    }
}

}  // namespace
