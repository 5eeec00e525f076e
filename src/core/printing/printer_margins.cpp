/*
 * Reads the unprintable margins that CUPS reports for a paper on a named queue, converted to
 * points. Any missing step (empty name, unknown queue, no destination info, or media not listed)
 * gives no answer. forPaper turns no answer into the default margins.
 */
#include "printer_margins.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <memory>

namespace PrinterMargins {
namespace {

// CUPS gives lengths in hundredths of a millimetre.
double points(int hundredthsOfMillimetre) {
    // For example, 420 hundredths becomes 4.2 mm, which is then multiplied by the
    // points-per-millimetre factor.
    return hundredthsOfMillimetre / 100.0 * Tiling::pointsPerMillimetre;
}

} // namespace

std::optional<Tiling::PaperMargins> reported(const QString& printerName, const QString& paperName) {
    if (printerName.isEmpty())
        return std::nullopt;
    const QByteArray printer = printerName.toUtf8();
    // CUPS_HTTP_DEFAULT uses libcups' shared connection, so this call blocks for as long as that
    // connection waits on the server.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.constData(), nullptr);
    if (!dest)
        return std::nullopt;
    // The destination is freed on every later return, including the early ones below.
    std::unique_ptr<cups_dest_t, void (*)(cups_dest_t*)> ownedDest(
        dest, [](cups_dest_t* d) { cupsFreeDests(1, d); });
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        return std::nullopt;
    std::unique_ptr<cups_dinfo_t, void (*)(cups_dinfo_t*)> ownedInfo(info, cupsFreeDestInfo);
    // PageSize names are PPD names; the queue lists its media by PWG name.
    const QByteArray name = paperName.toUtf8();
    const pwg_media_t* media = pwgMediaForPPD(name.constData());
    cups_size_t size{};
    // A PPD name with no PWG mapping is passed to CUPS as it stands.
    if (!cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, media ? media->pwg : name.constData(),
                                CUPS_MEDIA_FLAGS_DEFAULT, &size))
        return std::nullopt;
    Tiling::PaperMargins margins;
    margins.left = points(size.left);
    margins.top = points(size.top);
    margins.right = points(size.right);
    margins.bottom = points(size.bottom);
    // The reported flag lets callers tell these margins from the default ones that forPaper falls
    // back to.
    margins.reported = true;
    return margins;
}

Tiling::PaperMargins forPaper(const QString& printerName, const QString& paperName) {
    return reported(printerName, paperName).value_or(Tiling::PaperMargins{});
}

} // namespace PrinterMargins
