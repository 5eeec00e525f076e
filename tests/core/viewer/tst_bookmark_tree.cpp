/*
 * Tests the outline helpers in BookmarkTree: which entry is active on a page, which entries show
 * as rows under a set of expanded nodes, each row's indent and scroll target, and how toggling and
 * opening ancestors change the expanded set. Outlines are built from a compact text by a small
 * recursive parser, and find, expandedOf and titles turn titles into nodes, expanded sets and
 * printable paths, so each data row stays one line. Expanded sets hold raw node pointers, so each
 * test keeps its node list alive while it uses them.
 */
#include "viewer/bookmark_tree.h"

#include <QTest>

// Trees are written compactly: "A:1[A1:3,A2:5],B:9" is A on page 1 with the
// children A1 and A2, then B; "-" stands for an entry without a page.
namespace {

// Recursive-descent reader of the compact outline text; pos is the read position that all nested
// calls share and move forward.
struct Parser {
    QString text;
    int pos = 0;

    // Reads sibling entries until the text ends or a ']' closes the enclosing list, leaving pos on
    // that ']'. For "A:1[A1:3],B:9" the top call reads A, recurses to read A1, steps over ']' and
    // ',' and reads B. An empty text gives an empty list.
    QList<BookmarkNodePtr> level() {
        QList<BookmarkNodePtr> nodes;
        while (pos < text.size() && text[pos] != QLatin1Char(']')) {
            // Every entry needs a colon: the title is all text from pos up to it.
            const int colon = text.indexOf(QLatin1Char(':'), pos);
            const QString title = text.mid(pos, colon - pos);
            pos = colon + 1;
            int end = pos;
            // The page is the run of digits and '-' after the colon; it stops at '[', ',', ']' or
            // the end of the text.
            while (end < text.size() && (text[end].isDigit() || text[end] == QLatin1Char('-')))
                ++end;
            const QString pageText = text.mid(pos, end - pos);
            pos = end;
            std::optional<int> page;
            // Only a lone "-" means no page; any other run is read with toInt.
            if (pageText != QLatin1String("-"))
                page = pageText.toInt();
            QList<BookmarkNodePtr> children;
            if (pos < text.size() && text[pos] == QLatin1Char('[')) {
                ++pos;
                children = level();
                // The nested call stopped on the closing bracket, so it is skipped here.
                ++pos; // ']'
            }
            nodes.append(BookmarkNode::create(title, page, children));
            if (pos < text.size() && text[pos] == QLatin1Char(','))
                ++pos;
        }
        return nodes;
    }
};

QList<BookmarkNodePtr> tree(const QString& text) {
    Parser parser{text};
    return parser.level();
}

// Depth-first search in document order, a parent before its children; returns the first node with
// the title, or nullptr when none has it, as the "absent node" row needs.
BookmarkNodePtr find(const QList<BookmarkNodePtr>& nodes, const QString& title) {
    for (const BookmarkNodePtr& node : nodes) {
        if (node->title() == title)
            return node;
        if (BookmarkNodePtr found = find(node->children(), title))
            return found;
    }
    return nullptr;
}

// Marks each named node expanded, keyed by its raw pointer.
BookmarkTree::ExpandedNodes expandedOf(const QList<BookmarkNodePtr>& nodes, const QStringList& titles) {
    BookmarkTree::ExpandedNodes expanded;
    for (const QString& title : titles)
        expanded.insert(find(nodes, title).get(), true);
    return expanded;
}

// Joins the titles along a path with '/', so the path from P to its child C reads "P/C".
QString titles(const QList<BookmarkNodePtr>& path) {
    QStringList out;
    for (const BookmarkNodePtr& node : path)
        out << node->title();
    return out.join(QLatin1Char('/'));
}

} // namespace

class TestBookmarkTree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void activePath_data() {
        QTest::addColumn<QString>("outline");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("expected"); // titles along the path; empty for none

        // The rows fix the rule: the active entry has the greatest page not above the current one,
        // and among equal pages the one met last in document order, a child coming after its
        // parent. Entries without a page never count, and a page below every entry gives no path.
        // For "A:1[A1:8],B:5", page 6 gives B because A1's page 8 is too high, while page 9 gives
        // A/A1.
        QTest::newRow("1/5/9 on 7") << "A:1,B:5,C:9" << 7 << "B";
        QTest::newRow("1/5/9 on 9") << "A:1,B:5,C:9" << 9 << "C";
        QTest::newRow("1/5/9 on 1") << "A:1,B:5,C:9" << 1 << "A";
        QTest::newRow("1/5/9 past the end") << "A:1,B:5,C:9" << 400 << "C";
        QTest::newRow("3/9 on 1: nothing") << "A:3,B:9" << 1 << "";
        QTest::newRow("3/9 on 2: nothing") << "A:3,B:9" << 2 << "";
        QTest::newRow("3/9 on 3") << "A:3,B:9" << 3 << "A";
        QTest::newRow("child on the parent's page wins") << "P:3[C:3,D:6]" << 3 << "P/C";
        QTest::newRow("child stays active until the next") << "P:3[C:3,D:6]" << 5 << "P/C";
        QTest::newRow("second child") << "P:3[C:3,D:6],Q:8" << 7 << "P/D";
        QTest::newRow("two top-level entries on one page") << "A:4,B:4" << 4 << "B";
        QTest::newRow("greatest page, not the last visited") << "A:1[A1:8],B:5" << 6 << "B";
        QTest::newRow("deep child beats later sibling's lower page") << "A:1[A1:8],B:5" << 9 << "A/A1";
        QTest::newRow("page 0 when nothing else fits") << "X:0,B:5" << 3 << "X";
        QTest::newRow("page 0 gives way to a real page") << "X:0,B:5" << 5 << "B";
        QTest::newRow("last of several page-0 entries") << "X:0,Y:0,B:5" << 2 << "Y";
        QTest::newRow("entry without page is skipped") << "A:-,B:2" << 2 << "B";
        QTest::newRow("only entries without page") << "A:-[A1:-]" << 10 << "";
        QTest::newRow("empty outline") << "" << 1 << "";
    }
    void activePath() {
        QFETCH(QString, outline);
        QFETCH(int, page);
        QFETCH(QString, expected);
        const QList<BookmarkNodePtr> nodes = tree(outline);
        const std::optional<QList<BookmarkNodePtr>> path = BookmarkTree::findActivePath(nodes, page);
        if (expected.isEmpty()) {
            QVERIFY2(!path, qPrintable(path ? titles(*path) : QString()));
            return;
        }
        QVERIFY(path.has_value());
        QCOMPARE(titles(*path), expected);
    }

    // Equal entries are told apart by identity: the later one is active.
    void activePathKeepsIdentity() {
        const QList<BookmarkNodePtr> nodes = tree(QStringLiteral("X:2,X:2"));
        const auto path = BookmarkTree::findActivePath(nodes, 2);
        QVERIFY(path.has_value());
        QCOMPARE(path->size(), 1);
        // Compared by pointer, since both nodes have the same title and page.
        QCOMPARE(path->first().get(), nodes[1].get());
        QVERIFY(path->first().get() != nodes[0].get());
    }

    void visibleIndices_data() {
        QTest::addColumn<QStringList>("expanded");
        QTest::addColumn<QString>("sought");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("visibleCount");

        const QStringList none;
        // Every row uses the outline A[A1[A1a]],B[B1],C. index is the position among visible rows,
        // a node being visible only when every ancestor is expanded, and -1 for a hidden or absent
        // node.
        QTest::newRow("collapsed: first") << none << "A" << 0 << 3;
        QTest::newRow("collapsed: last") << none << "C" << 2 << 3;
        QTest::newRow("collapsed: hidden child") << none << "A1" << -1 << 3;
        QTest::newRow("A open: its child") << QStringList{"A"} << "A1" << 1 << 4;
        QTest::newRow("A open: grandchild hidden") << QStringList{"A"} << "A1a" << -1 << 4;
        QTest::newRow("A open: B moves down") << QStringList{"A"} << "B" << 2 << 4;
        QTest::newRow("A, A1 open: grandchild") << QStringList{"A", "A1"} << "A1a" << 2 << 5;
        QTest::newRow("A, A1 open: C") << QStringList{"A", "A1"} << "C" << 4 << 5;
        // An expanded node under a collapsed parent adds nothing: A1 is not a row, so its child
        // stays hidden.
        QTest::newRow("inner open under a closed parent") << QStringList{"A1"} << "A1a" << -1 << 3;
        QTest::newRow("inner open under a closed parent: B") << QStringList{"A1"} << "B" << 1 << 3;
        QTest::newRow("all open: B1") << QStringList{"A", "A1", "B"} << "B1" << 4 << 6;
        QTest::newRow("all open: sixth row") << QStringList{"A", "A1", "B"} << "C" << 5 << 6;
        QTest::newRow("leaf marked open changes nothing") << QStringList{"C"} << "C" << 2 << 3;
        QTest::newRow("absent node") << QStringList{"A"} << "Z" << -1 << 4;
    }
    void visibleIndices() {
        QFETCH(QStringList, expanded);
        QFETCH(QString, sought);
        QFETCH(int, index);
        QFETCH(int, visibleCount);
        const QList<BookmarkNodePtr> nodes = tree(QStringLiteral("A:1[A1:2[A1a:3]],B:4[B1:5],C:6"));
        const BookmarkTree::ExpandedNodes open = expandedOf(nodes, expanded);
        const BookmarkNodePtr node = find(nodes, sought);
        // An absent title gives nullptr, which must yield -1.
        QCOMPARE(BookmarkTree::findIndexInTree(nodes, node ? node.get() : nullptr, open), index);
        QCOMPARE(BookmarkTree::countVisibleNodes(nodes, open, 0), visibleCount);
        // The last argument is a start count that the result adds to.
        QCOMPARE(BookmarkTree::countVisibleNodes(nodes, open, 10), visibleCount + 10);

        // The index is the node's position among the rows the panel shows.
        const QList<BookmarkTree::VisibleRow> rows = BookmarkTree::visibleRows(nodes, open);
        QCOMPARE(rows.size(), visibleCount);
        int position = -1;
        for (int i = 0; i < rows.size(); ++i)
            if (node && rows[i].node == node)
                position = i;
        // position stays -1 when no row holds the node, so findIndexInTree is checked against the
        // very rows the panel gets.
        QCOMPARE(position, index);
    }

    void rowIndents() {
        const QList<BookmarkNodePtr> nodes = tree(QStringLiteral("A:1[A1:2[A1a:3]],B:4[B1:5]"));
        const auto rows = BookmarkTree::visibleRows(nodes, expandedOf(nodes, {"A", "A1", "B"}));
        QStringList seen;
        for (const auto& row : rows)
            seen << QStringLiteral("%1@%2").arg(row.node->title()).arg(row.indent);
        // The indent is the depth: 0 for top-level entries, one more per level down.
        QCOMPARE(seen, (QStringList{"A@0", "A1@1", "A1a@2", "B@0", "B1@1"}));
    }

    void scrollTarget_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("maxScroll");
        QTest::addColumn<int>("target");
        // The expected targets grow by 40 per row, row 5 giving 200, and are cut to maxScroll, so
        // a list with maxScroll 0 gets 0.
        QTest::newRow("sixth row") << 5 << 1000 << 200;
        QTest::newRow("first row") << 0 << 1000 << 0;
        QTest::newRow("reduced to the list's extent") << 5 << 120 << 120;
        QTest::newRow("list that does not scroll") << 3 << 0 << 0;
        QTest::newRow("exactly at the end") << 3 << 120 << 120;
    }
    void scrollTarget() {
        QFETCH(int, index);
        QFETCH(int, maxScroll);
        QFETCH(int, target);
        QCOMPARE(BookmarkTree::scrollTarget(index, maxScroll), target);
    }

    void expandAndCollapse() {
        const QList<BookmarkNodePtr> nodes = tree(QStringLiteral("P:1[C:2[G:3]],Q:4"));
        BookmarkTree::ExpandedNodes expanded;
        const BookmarkNode* p = nodes[0].get();
        QVERIFY(!BookmarkTree::isExpanded(expanded, p));
        BookmarkTree::toggle(expanded, p);
        QVERIFY(BookmarkTree::isExpanded(expanded, p));
        // With P open the rows are P, C and Q; G stays hidden because C is still closed.
        QCOMPARE(BookmarkTree::countVisibleNodes(nodes, expanded, 0), 3);
        BookmarkTree::toggle(expanded, p);
        QVERIFY(!BookmarkTree::isExpanded(expanded, p));
        QCOMPARE(BookmarkTree::countVisibleNodes(nodes, expanded, 0), 2);
    }

    void expandAncestorsOpensThePathOnly() {
        const QList<BookmarkNodePtr> nodes = tree(QStringLiteral("P:1[C:2[G:3]],Q:4[R:5]"));
        const auto path = BookmarkTree::findActivePath(nodes, 3);
        QVERIFY(path.has_value());
        QCOMPARE(titles(*path), QStringLiteral("P/C/G"));
        BookmarkTree::ExpandedNodes expanded;
        // Opens each ancestor on the path and returns true because the set changed.
        QVERIFY(BookmarkTree::expandAncestors(*path, expanded));
        QVERIFY(BookmarkTree::isExpanded(expanded, find(nodes, "P").get()));
        QVERIFY(BookmarkTree::isExpanded(expanded, find(nodes, "C").get()));
        QVERIFY(!BookmarkTree::isExpanded(expanded, find(nodes, "G").get())); // the node itself stays
        QVERIFY(!BookmarkTree::isExpanded(expanded, find(nodes, "Q").get()));
        // With P and C open, G is the third row: P, C, G.
        QCOMPARE(BookmarkTree::findIndexInTree(nodes, find(nodes, "G").get(), expanded), 2);
        // A second call finds every ancestor already open and returns false.
        QVERIFY(!BookmarkTree::expandAncestors(*path, expanded)); // nothing new

        // Never collapses what the user opened.
        BookmarkTree::toggle(expanded, find(nodes, "Q").get());
        const auto other = BookmarkTree::findActivePath(nodes, 4);
        // The path on page 4 is Q alone, with no ancestors to open, so the call returns false and
        // both nodes opened earlier stay expanded.
        QVERIFY(!BookmarkTree::expandAncestors(*other, expanded));
        QVERIFY(BookmarkTree::isExpanded(expanded, find(nodes, "Q").get()));
        QVERIFY(BookmarkTree::isExpanded(expanded, find(nodes, "P").get()));
    }
};

QTEST_GUILESS_MAIN(TestBookmarkTree)
#include "tst_bookmark_tree.moc"
