#pragma once

#include "tavrel_velquist.h"

#include <QString>
#include <QStringList>

#include <memory>

class PdfPreviewPage;

namespace TestSupport {

// The real root view, shown offscreen, with the given route on top.
std::unique_ptr<TavrelVelquist> showRootAt(const QString& route);

// The real root view, shown offscreen and active, with the viewer on `file`
// pushed over the document list as Open pushes it; `page` once the document
// is shown and its layers are applied, null when that never happens.
struct ShownViewer {
    std::unique_ptr<TavrelVelquist> root;
    PdfPreviewPage* page = nullptr;
};
ShownViewer showViewer(const QString& file, const QString& documentId);

// The routes on the stack, bottom first.
QStringList routesOf(const Navigator* navigator);

} // namespace TestSupport
