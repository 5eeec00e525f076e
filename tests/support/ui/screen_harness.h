#pragma once

#include "tavrel_velquist.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

class PdfPreviewPage;
class ProjectorWindow;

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

// Waits until the projector window has drawn every tile it needs; a paint is
// asked for each time, as the window tells that from its latest paint.
bool waitForEveryTile(ProjectorWindow* window);
// What the window shows then, null when it never gets there.
QImage grabWithEveryTile(ProjectorWindow* window);

// The routes on the stack, bottom first.
QStringList routesOf(const Navigator* navigator);

} // namespace TestSupport
