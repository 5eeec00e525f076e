#include "pages_command.h"

#include "pdf/atomic_file.h"
#include "pdf/page_selection.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_failure.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <vector>

namespace PagesCommand {
namespace {

struct Arguments {
    std::string file;
    int from = 0;
    int to = 0;
    std::string output;
};

// Text that Qt reads back as the same bytes (RFC 3629 UTF-8: no overlong
// form, no surrogate, nothing past U+10FFFF). tavrel-pdf-commands sees its
// arguments through QString, which turns anything else into U+FFFD.
bool isUtf8(const std::string& text) {
    const auto* byte = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = byte + text.size();
    while (byte < end) {
        const unsigned char lead = *byte++;
        int following = 0;
        unsigned char low = 0x80, high = 0xbf; // the range of the first following byte
        if (lead < 0x80)
            continue;
        if (lead >= 0xc2 && lead <= 0xdf) {
            following = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            following = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            following = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        } else {
            return false;
        }
        for (int i = 0; i < following; ++i, ++byte) {
            if (byte >= end || *byte < (i == 0 ? low : 0x80) || *byte > (i == 0 ? high : 0xbf))
                return false;
        }
    }
    return true;
}

// Whether Qt would read the arguments and write its messages as this program
// does: a UTF-8 locale, or the plain C one (Qt warns on any other).
bool localeAsQtTakesIt() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && std::strcmp(codeset, "UTF-8") == 0)
        return true;
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
}

// A page number written plainly (digits only, from 1); anything else is left
// to the full parser and its message.
std::optional<int> plainPageNumber(const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(text);
    return value >= 1 ? std::optional<int>(value) : std::nullopt;
}

// `pages FILE FROM TO` with one -o OUT, --output OUT or --output=OUT in any
// place, and nothing else: no other option, no argument that could be one.
std::optional<Arguments> plainArguments(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "pages" || !localeAsQtTakesIt())
        return std::nullopt;
    std::vector<std::string> positional;
    std::optional<std::string> output;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!isUtf8(argument))
            return std::nullopt;
        std::optional<std::string> value;
        if (argument == "-o" || argument == "--output") {
            if (i + 1 >= argc)
                return std::nullopt;
            value = argv[++i];
        } else if (argument.rfind("--output=", 0) == 0) {
            value = argument.substr(9);
        } else if (argument.empty() || argument[0] == '-') {
            return std::nullopt;
        } else {
            positional.push_back(argument);
            continue;
        }
        if (output || value->empty() || (*value)[0] == '-')
            return std::nullopt;
        output = value;
    }
    // A name starting with ':' is a compiled-in resource to the full program.
    if (positional.size() != 3 || !output || positional[0][0] == ':')
        return std::nullopt;
    const std::optional<int> from = plainPageNumber(positional[1]);
    const std::optional<int> to = plainPageNumber(positional[2]);
    if (!from || !to || *to < *from || *to - *from + 1 > PdfEngine::maxSelectedPages)
        return std::nullopt;
    return Arguments{positional[0], *from, *to, *output};
}

// Never asked for: a range with an oversize page goes to tavrel-pdf-commands,
// which has the blank page among its resources.
class NoBlankPage : public PdfEngine::BlankPageSource {
public:
    const QPDFPageObjectHelper* page() override { return nullptr; }
    const PageGeometry& geometry() const override { throw PdfFailure("No blank page"); }
};

// Whether every page of the range is there and fits a paper; false also when
// the document cannot say.
bool rangeCopiesAsIs(PdfDocument& document, int from, int to) {
    try {
        if (!document.hasPage(to - 1))
            return false;
        for (int i = from - 1; i < to; ++i)
            if (PdfEngine::isOversize(PageGeometry::of(document.page(i))))
                return false;
        // Once the tree could not be followed, pages come from QPDF's repaired
        // list; the full program, checking as it builds, may switch at a later
        // page and copy others.
        return !document.usesRepairedPageList();
    } catch (const std::exception&) {
        return false;
    }
}

void writeLine(std::FILE* stream, const std::string& line) {
    const std::string text = line + '\n';
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace

std::optional<int> runWithoutQt(int argc, char** argv) {
    const std::optional<Arguments> arguments = plainArguments(argc, argv);
    if (!arguments)
        return std::nullopt;
    std::optional<PdfDocument> document;
    try {
        document.emplace(PdfDocument::openFile(arguments->file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!rangeCopiesAsIs(*document, arguments->from, arguments->to))
        return std::nullopt;
    // From here on the failures are the engine's own, with the same messages as there.
    writeLine(stderr, PdfEngine::selectedPagesLine(arguments->from, arguments->to));
    try {
        NoBlankPage blank;
        PdfEngine::selectPages(*document, arguments->from, arguments->to, blank, [&](QPDF& result) {
            writeFileAtomically(arguments->output, [&result](Pipeline& output) { savePdf(result, output); });
        });
    } catch (const PdfFailure& e) {
        writeLine(stderr, std::string("tavrel-pdf: ") + e.what());
        return 1;
    } catch (const std::exception& e) {
        writeLine(stderr, std::string("tavrel-pdf: The PDF cannot be processed: ") + e.what());
        return 1;
    }
    writeLine(stdout, arguments->output);
    return 0;
}

} // namespace PagesCommand
