#pragma once

#include "printer.h"

#include <qcoro/qcorotask.h>

#include <optional>

// The printer choice of the single-page print screen: the list without PDF
// printers (a PDF file is not a true-size print), and the first that remains
// selected.
struct PrinterChoice {
    PrinterList printers;
    std::optional<Printer> selected;

    // Asks PrinterUtils::getPrinters. A failure leaves the choice empty and is
    // written to the console as "Error fetching printers: " + its text; an
    // empty list is no failure and writes nothing.
    static PrinterChoice fetchForSinglePage();
    // The same, asked off this thread and bounded (PrinterUtils::fetchPrinters).
    static QCoro::Task<PrinterChoice> fetchForSinglePageAsync();
    // The choice a list gives.
    static PrinterChoice fromList(PrinterList printers);
};
