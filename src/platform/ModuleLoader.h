// A thin layer over the dynamic loader: finds modules that are already loaded and tells where
// their files are.
#pragma once

#include <optional>
#include <string>

namespace Orvix::Platform {

// Handle on a module that was already loaded into the process; released on destruction.
class LoadedModule {
  public:
    // Finds the module whose file name or soname is `fileName`. Never loads anything: a name
    // that is not loaded yet gives an empty handle.
    static LoadedModule FindLoaded(const char* fileName) noexcept;

    LoadedModule(LoadedModule&& other) noexcept;
    LoadedModule& operator=(LoadedModule&& other) noexcept;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();

    explicit operator bool() const noexcept { return m_handle != nullptr; }

    // The module's full path as the loader recorded it, whatever its length; empty when the
    // loader cannot tell.
    std::optional<std::string> Path() const;

  private:
    explicit LoadedModule(void* handle) noexcept : m_handle(handle) {}
    void* m_handle;
};

// The directory of this library's own file, ending in '/', symbolic links resolved, so that a
// host reaching the library through a link elsewhere still finds what lies beside the real file.
// Asked of the loader once: the file stays where it is while it is loaded. Nothing when the loader
// gives no absolute path.
const std::optional<std::string>& OwnDirectory();

// The directory part of `path`, ending in '/', when `path` is absolute; nothing otherwise, since a
// relative path would be taken from the current directory.
std::optional<std::string> AbsoluteDirectoryOf(const std::string& path);

// Full path of the running executable, when the system can tell.
std::optional<std::string> ExecutablePath();

// The part of `path` up to and including its last '/'; empty when it has none.
std::string DirectoryOf(const std::string& path);

}  // namespace Orvix::Platform
