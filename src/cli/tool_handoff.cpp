/*
 * Finds and starts the programs that tavrel-pdf hands its commands to. isPrintCommand picks the
 * commands for the print program. findTool looks for a program next to the running one, or at a
 * path relative to its folder. replaceProcessWith execs that program with the same argv.
 * programFolder finds the running program through _NSGetExecutablePath and realpath on macOS, and
 * through /proc/self/exe elsewhere.
 */
#include "tool_handoff.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace ToolHandoff {
namespace {

// The folder of the running program, links resolved; empty when unknown.
std::string programFolder() {
    std::string path;
#ifdef __APPLE__
    uint32_t size = 0;
    // The first call, with a size of 0, only reports the buffer size the path needs.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> given(size + 1);
    if (_NSGetExecutablePath(given.data(), &size) != 0)
        return std::string();
    char resolved[PATH_MAX];
    if (!::realpath(given.data(), resolved))
        return std::string();
    path = resolved;
#else
    char resolved[PATH_MAX];
    // readlink does not add a terminating null, so one byte is kept free and the path is taken by
    // its returned length.
    const ssize_t length = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (length <= 0)
        return std::string();
    path.assign(resolved, static_cast<size_t>(length));
#endif
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

} // namespace

bool isPrintCommand(const std::string& command) {
    for (const char* name : {"printers", "print", "tiles", "calibration-sheet"})
        if (command == name)
            return true;
    return false;
}

std::string findTool(const std::string& name, const std::string& fromBinDir) {
    const std::string folder = programFolder();
    if (folder.empty())
        return std::string();
    // The copy next to the running program is tried first, so in a build folder it wins over the
    // installed path.
    if (const std::string here = folder + '/' + name; isExecutable(here))
        return here;
    if (!fromBinDir.empty())
        if (const std::string installed = folder + '/' + fromBinDir; isExecutable(installed))
            return installed;
    return std::string();
}

std::string replaceProcessWith(const std::string& tool, char** argv) {
    ::execv(tool.c_str(), argv);
    return std::strerror(errno);
}

} // namespace ToolHandoff
