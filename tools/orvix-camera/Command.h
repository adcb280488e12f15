// What every subcommand shares: its arguments, its errors and exit codes, finding and opening
// the camera it names, and progress on a terminal.
#pragma once

#include <orvix/OrvixCamera.h>

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace OrvixTool {

// The tool's exit codes.
constexpr int kDone = 0;
constexpr int kRefused = 1;  // refused, or partly done
constexpr int kUsage = 2;

// A command line the command cannot take: told with the command's usage, exit kUsage.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// Something the command could not do, said in one line: exit kRefused.
class Refusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct OptionRule {
    const char* name;  // "--json", "-n"
    bool takesValue;
};

class Arguments {
  public:
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;

    bool Has(const std::string& option) const { return options.count(option) != 0; }
    std::string Value(const std::string& option, const std::string& otherwise) const;
};

// Options anywhere among the positional arguments, "--name=value" or "--name value"; "--" ends
// the options. Throws UsageError for an option the command does not take or one without its
// value.
Arguments ParseArguments(const std::vector<std::string>& words,
                         const std::vector<OptionRule>& rules);

struct Command {
    const char* name;
    const char* synopsis;  // what follows the name in the usage line
    const char* summary;   // one line for the tool's help
    const char* help;      // the command's own help, after its usage line
    std::vector<OptionRule> options;
    std::size_t minPositional;
    std::size_t maxPositional;
    int (*run)(const Arguments&);
};

constexpr std::size_t kMany = static_cast<std::size_t>(-1);

// The command running, for its error lines ("orvix-camera get: ...").
void SetCommandName(std::string name);
// One error line on stderr, prefixed with the tool's and the command's names.
void TellError(const std::string& line);

// Every camera discovery lists now.
std::vector<Orvix::CameraInfo> Discover();
// The camera the name resolves to among `cameras`; a Refusal listing the candidates for a name
// that is unknown or names several.
Orvix::CameraInfo FindCamera(const std::vector<Orvix::CameraInfo>& cameras, std::string_view name);
// The camera of a listed device, open in that mode; a Refusal saying why it cannot be, and what
// to do where that is known (another subnet, another application's control).
std::unique_ptr<Orvix::Camera> OpenCamera(const Orvix::CameraInfo& info, Orvix::AccessMode mode);
// The mode that shows a device as it is: in control where it is free, read-only otherwise.
Orvix::AccessMode BestMode(const Orvix::CameraInfo& info);
// The name the tool's own fixes use for a camera: its serial, else its address, else its id.
std::string CameraName(const Orvix::CameraInfo& info);

// A line of progress on a terminal, redrawn in place; nothing when stdout is not a terminal.
class Progress {
  public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void Show(const std::string& text);
    // Clears the line, before other output.
    void Clear();

  private:
    bool m_terminal;
    bool m_shown = false;
};

}  // namespace OrvixTool
