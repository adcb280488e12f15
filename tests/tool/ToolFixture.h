// The tool's tests on cameras: Aravis fakes in this process on loopback addresses of the private
// namespace, and the tool run as a child beside them.
#pragma once

#include <arv.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "JsonCheck.h"
#include "NetNamespace.h"
#include "ToolRun.h"

namespace OrvixToolTest {

class ToolOnFakes : public testing::Test {
  protected:
    void SetUp() override {
        ORVIX_REQUIRE_PRIVATE_NETWORK();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvix-tool-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        ASSERT_NE(made, nullptr);
        m_dir = made;
    }
    void TearDown() override {
        for (ArvGvFakeCamera* fake : m_fakes) {
            g_object_unref(fake);
        }
        if (!m_dir.empty()) {
            std::filesystem::remove_all(m_dir);
        }
    }

    // A fake on `address`; `userName` in its bootstrap registers' user-defined name, which its
    // discovery answer carries.
    ArvGvFakeCamera* Fake(const char* address, const char* serial, const char* userName = nullptr) {
        ArvGvFakeCamera* fake = arv_gv_fake_camera_new(address, serial);
        EXPECT_NE(fake, nullptr);
        if (fake != nullptr) {
            m_fakes.push_back(fake);
            if (userName != nullptr) {
                char name[16] = {};
                std::strncpy(name, userName, sizeof name - 1);
                arv_fake_camera_write_memory(arv_gv_fake_camera_get_fake_camera(fake), 0xe8,
                                             sizeof name, name);
            }
        }
        return fake;
    }

    static ToolResult Tool(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment = {}) {
        return RunTool(ORVIX_TOOL, arguments, environment);
    }
    static Json Parsed(const ToolResult& result) {
        try {
            return JsonReader::Parse(result.out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << " in:\n" << result.out;
            return {};
        }
    }

    std::filesystem::path m_dir;

  private:
    std::vector<ArvGvFakeCamera*> m_fakes;
};

}  // namespace OrvixToolTest
