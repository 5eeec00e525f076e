/*
 * Builds the single-page print screen's printer choice from the sorted printer list. PDF printers
 * are dropped and the first remaining printer is selected. A failed fetch is logged, and both
 * variants return an empty choice instead of throwing.
 */
#include "printer_choice.h"

#include "printer_utils.h"
#include "utils/diagnostics.h"
#include "utils/failure_text.h"

namespace {

void writeFailure(std::exception_ptr failure) {
    Diagnostics::write(QStringLiteral("Error fetching printers: ") + failureText(failure));
}

} // namespace

PrinterChoice PrinterChoice::fromList(PrinterList printers) {
    PrinterChoice choice;
    choice.printers = std::move(printers);
    // The filter runs on the already sorted list, so the selected printer is the first physical
    // printer that is not a PDF printer.
    choice.printers.removeIf([](const Printer& p) { return PrinterUtils::isPDFPrinter(p); });
    if (!choice.printers.isEmpty())
        choice.selected = choice.printers.first();
    return choice;
}

PrinterChoice PrinterChoice::fetchForSinglePage() {
    try {
        return fromList(PrinterUtils::getPrinters());
    } catch (...) {
        writeFailure(std::current_exception());
        // An empty choice has no printers and no selection. The screen gets that state instead of
        // an exception.
        return {};
    }
}

QCoro::Task<PrinterChoice> PrinterChoice::fetchForSinglePageAsync() {
    std::optional<PrinterList> printers;
    try {
        printers = co_await PrinterUtils::fetchPrinters();
    } catch (...) {
        writeFailure(std::current_exception());
    }
    // fromList runs only when the fetch succeeded. A failure has already been logged and yields
    // the empty choice.
    co_return printers ? fromList(std::move(*printers)) : PrinterChoice{};
}
