/*
 * Asks the dynamic loader and the system where files of this process lie. LoadedModule owns one
 * loader reference to a module; OwnDirectory uses one to find this library's real directory and
 * keeps the answer, while ExecutablePath reads the process's link afresh on each call. A failed
 * lookup comes back as an empty result.
 */
#include "ModuleLoader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace Orvix::Platform {

LoadedModule LoadedModule::FindLoaded(const char* fileName) noexcept {
    // A successful dlopen adds a reference even with RTLD_NOLOAD, and the destructor's dlclose
    // gives it back.
    return LoadedModule(dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD));
}

LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
    if (this != &other) {
        if (m_handle != nullptr) {
            dlclose(m_handle);
        }
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

LoadedModule::~LoadedModule() {
    if (m_handle != nullptr) {
        dlclose(m_handle);
    }
}

std::optional<std::string> LoadedModule::Path() const {
    link_map* map = nullptr;
    // The loader records an empty name for the main program, which counts as unknown here.
    if (m_handle == nullptr || dlinfo(m_handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr || map->l_name[0] == '\0') {
        return std::nullopt;
    }
    return std::string(map->l_name);
}

namespace {

std::optional<std::string> FindOwnDirectory() {
    const auto self = LoadedModule::FindLoaded(ORVIX_OWN_FILE_NAME);
    const auto path = self ? self.Path() : std::nullopt;
    auto directory = path ? AbsoluteDirectoryOf(*path) : std::nullopt;
    if (!directory) {
        return std::nullopt;
    }
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path->c_str(), nullptr),
                                                           &std::free);
    // If the links cannot be resolved, the directory as the loader recorded it still serves.
    return real != nullptr ? DirectoryOf(real.get()) : directory;
}

}  // namespace

const std::optional<std::string>& OwnDirectory() {
    // An empty result is kept too, so a failed search is not repeated.
    static const std::optional<std::string> directory = FindOwnDirectory();
    return directory;
}

std::optional<std::string> AbsoluteDirectoryOf(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    return DirectoryOf(path);
}

std::optional<std::string> ExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return std::nullopt;
        }
        // readlink adds no terminator and does not report truncation, so a full buffer is
        // ambiguous: 256 bytes in a buffer of 256 means another try with 512.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        // The link may have been cut to the buffer's size: try again with room to spare.
        buffer.resize(buffer.size() * 2);
    }
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // "/usr/bin/app" gives "/usr/bin/", "/app" gives "/", and "app" gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace Orvix::Platform
