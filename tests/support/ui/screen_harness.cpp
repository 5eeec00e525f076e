/*
 * Builds the real root view offscreen at 1280x800 and drives it to a route or to the PDF viewer,
 * polling the viewer's state until its document is loaded, shown and its layers applied. It also
 * reads the navigator's route stack and polls the projector window, repainting on each check.
 * Callers own the returned root, and the viewer page pointer is valid only while that root lives.
 */
#include "screen_harness.h"

#include "projector/projector_window.h"

#include "viewer/pdf_preview_page.h"

#include <QTest>

namespace TestSupport {

std::unique_ptr<TavrelVelquist> showRootAt(const QString& route) {
    auto root = std::make_unique<TavrelVelquist>();
    root->resize(1280, 800);
    root->show();
    // The exposure result is not checked, so the route is pushed even when the window never
    // appeared.
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(root.get());
    root->navigator()->pushNamed(route);
    return root;
}

ShownViewer showViewer(const QString& file, const QString& documentId) {
    ShownViewer shown;
    shown.root = std::make_unique<TavrelVelquist>();
    TavrelVelquist* root = shown.root.get();
    root->resize(1280, 800);
    root->show();
    // When a wait fails, page stays null but the root is still returned, so the caller owns and
    // destroys the window.
    if (!QTest::qWaitForWindowExposed(root))
        return shown;
    root->activateWindow();
    if (!QTest::qWaitForWindowActive(root))
        return shown;
    root->navigator()->pushNamed(QStringLiteral("/documentList"));
    root->navigator()->pushNamed(QStringLiteral("/pdf"), {{QStringLiteral("documentPath"), file},
                                                          {QStringLiteral("documentId"), documentId}});
    // A null cast, when the top screen is not a PdfPreviewPage, makes ready false without any
    // wait.
    auto* page = qobject_cast<PdfPreviewPage*>(root->navigator()->currentScreen());
    const bool ready = page && QTest::qWaitFor(
                                   [page] {
                                       const PdfPreviewPageState* state = page->state();
                                       // All four flags must hold in the same check; polling stops
                                       // after 10000 ms.
                                       return state->_isDocumentLoaded && !state->_isLoading &&
                                              state->_pdfDocument && !state->_isApplyingLayers;
                                   },
                                   10000);
    shown.page = ready ? page : nullptr;
    return shown;
}

QStringList routesOf(const Navigator* navigator) {
    QStringList routes;
    // Index 0 is the bottom; a widget without the "tavrelRoute" property gives an empty string.
    for (int i = 0; i < navigator->depth(); ++i)
        routes << navigator->widget(i)->property("tavrelRoute").toString();
    return routes;
}

bool waitForEveryTile(ProjectorWindow* window) {
    return QTest::qWaitFor(
        [window] {
            // repaint() paints at once, so isComplete() reads the paint just made; polling stops
            // after 20000 ms.
            window->repaint();
            return window->isComplete();
        },
        20000);
}

QImage grabWithEveryTile(ProjectorWindow* window) {
    return waitForEveryTile(window) ? window->grab().toImage() : QImage();
}

} // namespace TestSupport
