#include "printer_utils.h"

#include "printers.h"

#include <algorithm>

namespace {

PrinterUtils::Source& source() {
    static PrinterUtils::Source current;
    return current;
}

bool containsAny(const Printer& printer, std::initializer_list<QLatin1String> words) {
    const QString name = printer.name.toLower();
    return std::any_of(words.begin(), words.end(), [&](QLatin1String word) { return name.contains(word); });
}

PrinterList sorted(PrinterList printers) {
    // Stable for any length, so each group keeps the service's order.
    std::stable_sort(printers.begin(), printers.end(), [](const Printer& a, const Printer& b) {
        return !PrinterUtils::isSoftwarePrinter(a) && PrinterUtils::isSoftwarePrinter(b);
    });
    return printers;
}

} // namespace

PrinterList PrinterUtils::getPrinters() {
    return sorted(source() ? source()() : Printers::list());
}

QCoro::Task<PrinterList> PrinterUtils::fetchPrinters() {
    if (source())
        co_return sorted(source()());
    co_return sorted(co_await Printers::listAsync());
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
    source() = std::move(newSource);
}
