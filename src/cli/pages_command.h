#pragma once

#include <optional>

// `tavrel-pdf pages FILE FROM TO -o OUT` run without Qt, as tavrel-pdf-commands
// runs it: the same document, console line, output and exit status.
namespace PagesCommand {

// The exit status when the command was run here. None when it is for
// tavrel-pdf-commands: any other command or shape of arguments (options,
// help, layers), or anything that stops it before the document is built (a
// usage error, a file that cannot be read, a page out of range, a page too
// large for every paper), which that program then reports. Writes nothing
// before it has decided.
std::optional<int> runWithoutQt(int argc, char** argv);

} // namespace PagesCommand
