#pragma once

#include "printer.h"

#include <qcoro/qcorotask.h>

#include <functional>

// The printer list of the print screens, the single-page screen's choice from
// it and the two name tests that classify a printer. No state of its own
// besides the source of the list.
class PrinterUtils {
public:
    PrinterUtils() = delete;

    // The printing service's printers, physical printers first, software
    // printers after them, each group in the service's order. Blocks, at most
    // about two seconds (the command line). Throws PrintError when the service
    // cannot be asked or does not answer.
    static PrinterList getPrinters();
    // The same on a thread of its own: what the screens use. A service that
    // has not answered within two seconds throws PrintError.
    static QCoro::Task<PrinterList> fetchPrinters();

    // The single-page choice from getPrinters. A failure leaves the choice
    // empty and is written to the console as "Error fetching printers: " + its
    // text; an empty list is no failure and writes nothing.
    static PrinterChoice singlePageChoice();
    // The same, asked off this thread and bounded (fetchPrinters).
    static QCoro::Task<PrinterChoice> fetchSinglePageChoice();
    // The choice a list gives.
    static PrinterChoice choiceFrom(PrinterList printers);

    // True when the lower-cased name contains "pdf", "xps", "onenote", "fax",
    // "virtual" or "document writer".
    static bool isSoftwarePrinter(const Printer& printer);
    // True when the lower-cased name contains "pdf" or "document writer".
    static bool isPDFPrinter(const Printer& printer);

    // Where getPrinters asks for the list; the printing service unless replaced.
    // Tests put lists here that a print server cannot express (names with
    // spaces, an order other than by name). An empty function restores the service.
    using Source = std::function<PrinterList()>;
    static void setSource(Source source);
};
