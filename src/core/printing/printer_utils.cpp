/*
 * Fetches the printer list, from a replaceable source or from the printing service, and orders it
 * with physical printers ahead of software ones. It also classifies printers by substrings of
 * their lower-cased names. The single-page choice is built from that ordered list with PDF
 * printers removed. The source is one static function shared by the sync and async paths.
 */
#include "printer_utils.h"

#include "printers.h"
#include "utils/diagnostics.h"
#include "utils/failure_text.h"

#include <algorithm>

namespace {

PrinterUtils::Source& source() {
    // An empty std::function tests false, which is what sends the calls below to the printing
    // service.
    static PrinterUtils::Source current;
    return current;
}

bool containsAny(const Printer& printer, std::initializer_list<QLatin1String> words) {
    const QString name = printer.name.toLower();
    // The test is a substring match on the lower-cased name, so "MyPDFQueue" counts as a PDF
    // printer.
    return std::any_of(words.begin(), words.end(), [&](QLatin1String word) { return name.contains(word); });
}

PrinterList sorted(PrinterList printers) {
    // Stable for any length, so each group keeps the service's order.
    std::stable_sort(printers.begin(), printers.end(), [](const Printer& a, const Printer& b) {
        // The comparator ranks only physical ahead of software. For example, [PDF, Laser, Fax,
        // Ink] becomes [Laser, Ink, PDF, Fax].
        return !PrinterUtils::isSoftwarePrinter(a) && PrinterUtils::isSoftwarePrinter(b);
    });
    return printers;
}

void writeFailure(std::exception_ptr failure) {
    Diagnostics::write(QStringLiteral("Error fetching printers: ") + failureText(failure));
}

} // namespace

PrinterList PrinterUtils::getPrinters() {
    return sorted(source() ? source()() : Printers::list());
}

QCoro::Task<PrinterList> PrinterUtils::fetchPrinters() {
    // A replaced source is called directly on the caller's thread, without the lookup thread or
    // time limit.
    if (source())
        co_return sorted(source()());
    co_return sorted(co_await Printers::listAsync());
}

PrinterChoice PrinterUtils::choiceFrom(PrinterList printers) {
    PrinterChoice choice;
    choice.printers = std::move(printers);
    // Every PDF printer is also a software printer, so this removes part of the group that sorted
    // already placed last.
    choice.printers.removeIf([](const Printer& p) { return isPDFPrinter(p); });
    if (!choice.printers.isEmpty())
        choice.selected = choice.printers.first();
    return choice;
}

PrinterChoice PrinterUtils::singlePageChoice() {
    try {
        return choiceFrom(getPrinters());
    } catch (...) {
        writeFailure(std::current_exception());
        return {};
    }
}

QCoro::Task<PrinterChoice> PrinterUtils::fetchSinglePageChoice() {
    std::optional<PrinterList> printers;
    try {
        printers = co_await fetchPrinters();
    } catch (...) {
        writeFailure(std::current_exception());
    }
    // The choice is built only when the fetch returned a list. A thrown failure gives the empty
    // choice.
    co_return printers ? choiceFrom(std::move(*printers)) : PrinterChoice{};
}

bool PrinterUtils::isSoftwarePrinter(const Printer& printer) {
    return containsAny(printer,
                       {QLatin1String("pdf"), QLatin1String("xps"), QLatin1String("onenote"),
                        QLatin1String("fax"), QLatin1String("virtual"), QLatin1String("document writer")});
}

bool PrinterUtils::isPDFPrinter(const Printer& printer) {
    return containsAny(printer, {QLatin1String("pdf"), QLatin1String("document writer")});
}

void PrinterUtils::setSource(Source newSource) {
    // Replaces the source for all later getPrinters and fetchPrinters calls.
    source() = std::move(newSource);
}
