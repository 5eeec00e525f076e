#include "viewer/bookmark_tree.h"
#include "viewer/bookmark_tree_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>

namespace {

using Outline = QList<BookmarkNodePtr>;
using MakeOutline = std::function<Outline()>;

Outline flat(int count) {
    Outline nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i)
        nodes.append(BookmarkNode::create(QStringLiteral("Entry %1").arg(i + 1), i / 4 + 1));
    return nodes;
}

// One chain `depth` entries deep, each on the next page.
Outline deep(int depth) {
    BookmarkNodePtr node;
    for (int level = depth; level-- > 0;)
        node = BookmarkNode::create(QStringLiteral("Level %1").arg(level), level + 1,
                                    node ? Outline{node} : Outline{});
    return {node};
}

// Chapters with sections, some on the chapter's page, some without a page.
Outline book() {
    Outline chapters;
    for (int c = 0; c < 30; ++c) {
        Outline sections;
        for (int s = 0; s < 8; ++s)
            sections.append(BookmarkNode::create(QStringLiteral("%1.%2").arg(c).arg(s),
                                                 s == 3 ? std::nullopt : std::optional<int>(c * 10 + s + 1)));
        chapters.append(BookmarkNode::create(QStringLiteral("Chapter %1").arg(c), c * 10 + 1, sections));
    }
    return chapters;
}

int countNodes(const Outline& nodes) {
    int count = 0;
    for (const BookmarkNodePtr& node : nodes)
        count += 1 + countNodes(node->children());
    return count;
}

} // namespace

Q_DECLARE_METATYPE(MakeOutline)

// The outline as an item model: a correct tree model for any outline, the
// active entry as the side panel's rule says, found without walking the tree.
class TestBookmarkTreeModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modelOfOutline_data() {
        QTest::addColumn<MakeOutline>("make");
        QTest::addColumn<int>("lastPage");
        QTest::newRow("empty") << MakeOutline([] { return Outline{}; }) << 10;
        QTest::newRow("flat 20,000") << MakeOutline([] { return flat(20000); }) << 5000;
        QTest::newRow("deep 1,000") << MakeOutline([] { return deep(1000); }) << 1000;
        QTest::newRow("chapters and sections") << MakeOutline(book) << 300;
    }
    void modelOfOutline() {
        QFETCH(MakeOutline, make);
        QFETCH(int, lastPage);
        const Outline outline = make();
        BookmarkTreeModel model;
        model.setOutline(outline);
        QCOMPARE(model.entryCount(), countNodes(outline));
        QCOMPARE(model.rowCount(), int(outline.size()));

        // Every node has one index, whose parent chain leads back to the top.
        for (const BookmarkNodePtr& top : outline) {
            const QModelIndex index = model.indexOf(top.get());
            QVERIFY(index.isValid());
            QCOMPARE(model.nodeAt(index), top);
            QVERIFY(!index.parent().isValid());
        }
        if (!outline.isEmpty()) {
            // The deepest first descendant: depth and parents agree.
            BookmarkNodePtr node = outline.first();
            int depth = 0;
            while (!node->children().isEmpty()) {
                node = node->children().first();
                ++depth;
            }
            QModelIndex index = model.indexOf(node.get());
            QCOMPARE(index.data(BookmarkTreeModel::DepthRole).toInt(), depth);
            QCOMPARE(index.data().toString(), node->title());
            int up = 0;
            while (index.parent().isValid()) {
                index = index.parent();
                ++up;
            }
            QCOMPARE(up, depth);
            QCOMPARE(model.nodeAt(index), outline.first());
        }

        // The active entry is the one the tree walk finds, on every page.
        for (int page = 0; page <= lastPage + 1; page += std::max(1, lastPage / 30)) {
            const std::optional<Outline> path = BookmarkTree::findActivePath(outline, page);
            const QModelIndex active = model.activeIndexFor(page);
            QCOMPARE(model.nodeAt(active).get(), path ? path->last().get() : nullptr);
        }
    }

    void passesQtsModelChecks() {
        // The tester walks the whole model: a small but mixed outline.
        BookmarkTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setOutline(book());
        model.setOutline(deep(50));
        model.setOutline({});
    }

    void rowsMadeOnAWorkerAndHandedBack() {
        // As the viewer does: the rows made on another thread, taken by the
        // model, and taken out again when the screen closes.
        const Outline chapters = book();
        BookmarkTreeModel::Outline made;
        QThread* worker = QThread::create([&] { made = BookmarkTreeModel::Outline(chapters); });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        BookmarkTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setPreparedOutline(std::move(made));
        QCOMPARE(model.entryCount(), countNodes(chapters));
        QCOMPARE(model.rowCount(), 30);
        QCOMPARE(model.activeIndexFor(25).data().toString(), QStringLiteral("2.4"));
        model.setActive(model.activeIndexFor(25));

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        BookmarkTreeModel::Outline taken = model.takeOutline();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.entryCount(), 0);
        QVERIFY(!model.activeIndex().isValid());
        QVERIFY(!model.activeIndexFor(25).isValid());
        // What was taken is the whole outline, usable by another model.
        BookmarkTreeModel other;
        other.setPreparedOutline(std::move(taken));
        QCOMPARE(other.entryCount(), countNodes(chapters));
        QCOMPARE(other.index(2, 0).data().toString(), QStringLiteral("Chapter 2"));
    }

    void activeChangeTouchesOnlyTwoRows() {
        BookmarkTreeModel model;
        model.setOutline(book());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.setActive(model.activeIndexFor(25));
        QCOMPARE(model.activeIndex().data().toString(), QStringLiteral("2.4"));
        QVERIFY(model.activeIndex().data(BookmarkTreeModel::ActiveRole).toBool());
        model.setActive(model.activeIndexFor(31));
        QCOMPARE(model.activeIndex().data().toString(), QStringLiteral("3.0"));
        QCOMPARE(changed.size(), 3); // on, then off and on
        QCOMPARE(reset.size(), 0);
        QCOMPARE(inserted.size(), 0);
        model.setActive({});
        QVERIFY(!model.activeIndex().isValid());
    }
};

QTEST_GUILESS_MAIN(TestBookmarkTreeModel)
#include "tst_bookmark_tree_model.moc"
