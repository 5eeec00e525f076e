#include "library_harness.h"

#include "library/document_list_page.h"
#include "library/offline_shelf.h"
#include "screen_harness.h"

#include <QPointer>
#include <QTest>

namespace TestSupport {

DocumentListPage* listPage(const TavrelVelquist& root) {
    return qobject_cast<DocumentListPage*>(root.navigator()->currentScreen());
}

std::unique_ptr<TavrelVelquist> showLoadedList() {
    auto root = showRootAt(QStringLiteral("/documentList"));
    // Gone when the shop sends the user back to sign-in meanwhile.
    QPointer<DocumentListPage> page = listPage(*root);
    if (!page)
        return root;
    [[maybe_unused]] const bool loaded =
        QTest::qWaitFor([page] { return !page || !page->_isLoading; }, 20000);
    // Tiles are made a slice per turn of the event loop; a loaded machine
    // fits fewer in the first slice.
    [[maybe_unused]] const bool tiled =
        QTest::qWaitFor([page] { return !page || page->tiles().size() >= page->_documents.size(); }, 20000);
    OfflineShelf::flush(); // the list remembered on its worker is on disk too
    return root;
}

} // namespace TestSupport
