// The CLI's layer command, checked as the tool's users see it.
#include "layer_fixture.h"
#include "layers_command.h"
#include "pdf/document_layers.h"
#include "pdf/opened_pdf.h"
#include "pdf/pdf_error.h"
#include "pdf_fixture.h"
#include "test_environment.h"

#include <QTemporaryDir>
#include <QTest>

class TestLayersCommand : public QObject {
    Q_OBJECT

    int runLayers(const QStringList& arguments, QString* out, QString* err) {
        // The streams write into the caller's strings; they are flushed before returning so that
        // buffered text reaches out and err.
        QTextStream outStream(out), errStream(err);
        const int status = LayersCommand::run(arguments, outStream, errStream);
        outStream.flush();
        errStream.flush();
        return status;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initApplication(); }

    void listsTheLayers() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pattern.pdf"));
        QVERIFY(PdfFixture::writeFile(path, LayerFixture::makeLayeredPdf()));
        QString out, err;
        // Exit 0 with one line per layer in the document's order, giving its default state, lock
        // and group.
        QCOMPARE(runLayers({path}, &out, &err), 0);
        QCOMPARE(out, QStringLiteral("Grid: on, locked\nSize S: on, group 1\nSeam allowance: on\n"
                                     "Size M: off, group 1\nSize L: off, group 1\nNotes: off\n"));
        out.clear();
        // No path gives exit 2 and a missing file gives 1; err is not cleared between runs, so the
        // check below only needs the file name somewhere in it.
        QCOMPARE(runLayers({}, &out, &err), 2);
        QCOMPARE(runLayers({dir.filePath(QStringLiteral("missing.pdf"))}, &out, &err), 1);
        QVERIFY(err.contains(QStringLiteral("missing.pdf")));
    }

    void theLayersOption() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pattern.pdf"));
        QVERIFY(PdfFixture::writeFile(path, LayerFixture::makeLayeredPdf()));
        QCommandLineParser parser;
        parser.addOption(LayersCommand::option());
        QVERIFY(parser.parse({QStringLiteral("tool")}));
        // Without --layers there is no choice, so the output keeps its own defaults.
        QVERIFY(!LayersCommand::chosenLayers(parser, path));
        // The list is split at commas and trimmed, so "Size M, Notes" becomes the two names "Size
        // M" and "Notes".
        QVERIFY(parser.parse(
            {QStringLiteral("tool"), QStringLiteral("--layers"), QStringLiteral("Size M, Notes")}));
        const std::optional<LayerChoice> choice = LayersCommand::chosenLayers(parser, path);
        QVERIFY(choice);
        QCOMPARE(choice->on, (QStringList{"Size M", "Notes"}));
        QVERIFY(
            parser.parse({QStringLiteral("tool"), QStringLiteral("--layers"), QStringLiteral("Size XL")}));
        // A name the document lacks throws PdfError rather than being ignored.
        QVERIFY_THROWS_EXCEPTION(PdfError, LayersCommand::chosenLayers(parser, path));

        // The output is rewritten with the choice.
        const QString output = dir.filePath(QStringLiteral("out.pdf"));
        QVERIFY(QFile::copy(path, output));
        // The earlier choice is written into a copy, and reading the copy back must give that
        // choice as its default.
        LayersCommand::applyToOutput(choice, output);
        OpenedPdf written = OpenedPdf::readFile(output);
        QCOMPARE(readDocumentLayers(written.qpdf()).defaultChoice(), *choice);
    }
};

QTEST_GUILESS_MAIN(TestLayersCommand)
#include "tst_layers_command.moc"
