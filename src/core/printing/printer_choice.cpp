#include "printer_choice.h"

#include "printer_utils.h"
#include "utils/app_error.h"
#include "utils/diagnostics.h"

PrinterChoice PrinterChoice::fetchForSinglePage() {
    PrinterChoice choice;
    try {
        choice.printers = PrinterUtils::getPrinters();
    } catch (const AppError& e) {
        Diagnostics::write(QStringLiteral("Error fetching printers: ") + e.displayText());
        return choice;
    } catch (const std::exception& e) {
        Diagnostics::write(QStringLiteral("Error fetching printers: ") + QString::fromUtf8(e.what()));
        return choice;
    }
    choice.printers.removeIf([](const Printer& p) { return PrinterUtils::isPDFPrinter(p); });
    if (!choice.printers.isEmpty())
        choice.selected = choice.printers.first();
    return choice;
}
