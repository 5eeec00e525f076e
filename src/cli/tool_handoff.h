#pragma once

#include <string>

// tavrel-pdf is three programs: tavrel-pdf itself builds selected pages
// without Qt, and hands the other commands to tavrel-pdf-commands (Qt) and
// the print commands to tavrel-pdf-print (Qt, the print server, the shop's
// service and the keychain), so that each starts with only the libraries it
// needs. These are the steps of that hand-over, without Qt.
namespace ToolHandoff {

// Whether `command` is one that works with the print server (printers, print,
// tiles, calibration-sheet), run by tavrel-pdf-print.
bool isPrintCommand(const std::string& command);

// The program `name`: next to the running program in a build folder, or
// under `fromBinDir` (relative to the running program's folder) once
// installed. Empty when neither is there.
std::string findTool(const std::string& name, const std::string& fromBinDir = std::string());

// Replaces this process with `tool`, given the same arguments (the first one
// too: messages and help name the program as it was called). Returns only
// when it cannot be started, with the reason.
std::string replaceProcessWith(const std::string& tool, char** argv);

} // namespace ToolHandoff
