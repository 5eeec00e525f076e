// tavrel-pdf: builds selected pages itself, without Qt, and hands every other
// command to the program that runs it (see tool_handoff.h).
#include "pages_command.h"
#include "tool_handoff.h"

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "tavrel-pdf: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The system's messages (strerror) in the user's language and character
    // set, as in Qt's programs, which set every category; nothing here
    // formats numbers or dates through the C library.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("tavrel-pdf %s\n", TAVREL_VERSION);
        return 0;
    }
    if (const std::optional<int> status = PagesCommand::runWithoutQt(argc, argv))
        return *status;
    const bool printing = argc >= 2 && ToolHandoff::isPrintCommand(argv[1]);
    const char* name = printing ? "tavrel-pdf-print" : "tavrel-pdf-commands";
    const std::string tool = ToolHandoff::findTool(name, printing ? TAVREL_PRINT_TOOL_FROM_BINDIR
                                                                  : TAVREL_COMMANDS_TOOL_FROM_BINDIR);
    if (tool.empty())
        return fail(std::string(printing ? "the print commands" : "the commands") + " are missing: " + name +
                    " is not installed with tavrel-pdf");
    return fail("Cannot start " + tool + ": " + ToolHandoff::replaceProcessWith(tool, argv));
}
