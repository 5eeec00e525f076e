#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

// The text pdftotext reads from the PDF at `path`, with its `options` (e.g.
// -f N -l N for one page, -layout). Empty when pdftotext fails or does not end
// within a minute; `ok`, when given, tells whether it succeeded.
QString pdfText(const QString& path, const QStringList& options = {}, bool* ok = nullptr);

} // namespace TestSupport
