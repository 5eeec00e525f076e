// The printer list: ordering, the name tests, the single-page choice, and the
// difference between a server without printers and one that is not running.
#include "cups_test_server.h"
#include "printing/printers.h"
#include "test_environment.h"

#include <QProcess>
#include <QTest>

#include <cups/cups.h>

namespace {

PrinterList printers(const QStringList& names) {
    PrinterList list;
    for (const QString& name : names)
        list.append(Printer{name});
    return list;
}

QStringList names(const PrinterList& list) {
    QStringList result;
    for (const Printer& p : list)
        result << p.name;
    return result;
}

// Points this thread's libcups at another server while it lives.
class ServerOverride {
public:
    // Keeps the current server name before switching, so the destructor can restore it even when a
    // QVERIFY leaves the test early.
    explicit ServerOverride(const QString& server) : m_previous(QString::fromUtf8(cupsServer())) {
        cupsSetServer(server.toUtf8().constData());
    }
    ~ServerOverride() { cupsSetServer(m_previous.toUtf8().constData()); }

private:
    // Held as its own QString rather than as the pointer cupsServer() returns, so cupsSetServer in
    // the constructor cannot change it.
    QString m_previous;
};

} // namespace

class TestPrinterList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::initApplication(); }
    // Runs after every test function and every data row, so the source lambda set by one row does
    // not carry into the next row or into the server tests.
    void cleanup() { PrinterUtils::setSource({}); }

    // Each name is checked as both a software printer and a PDF printer. Every PDF row is also
    // software. The last two rows show that "Document" and "Writer" count only together.
    void nameTests_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("software");
        QTest::addColumn<bool>("pdf");
        QTest::newRow("physical") << "LaserJet 4250" << false << false;
        QTest::newRow("Office PDF") << "Office PDF" << true << true;
        QTest::newRow("lower case, inside a word") << "office pdf queue" << true << true;
        QTest::newRow("no word boundary") << "XeroxPDFLine" << true << true;
        QTest::newRow("document writer, any case") << "Microsoft DOCUMENT Writer" << true << true;
        QTest::newRow("fax") << "Team Fax" << true << false;
        QTest::newRow("virtual") << "Virtual Printer 2" << true << false;
        QTest::newRow("xps") << "Microsoft XPS Printer" << true << false;
        QTest::newRow("onenote") << "Send To OneNote 2016" << true << false;
        QTest::newRow("document without writer") << "Document Centre" << false << false;
        QTest::newRow("writer without document") << "Label Writer 450" << false << false;
    }
    // Each Printer is built from the name alone, so only the name decides both answers.
    void nameTests() {
        QFETCH(QString, name);
        QFETCH(bool, software);
        QFETCH(bool, pdf);
        QCOMPARE(PrinterUtils::isSoftwarePrinter(Printer{name}), software);
        QCOMPARE(PrinterUtils::isPDFPrinter(Printer{name}), pdf);
    }

    // Lists a print server cannot give (names with spaces, any order).
    void choiceFromList_data() {
        QTest::addColumn<QStringList>("service");
        QTest::addColumn<QStringList>("ordered");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("selected");
        // Worked row: ordered keeps LaserJet and Inkjet in the service's order ahead of Office PDF
        // and Team Fax. offered drops Office PDF. The first offered name, LaserJet, is selected.
        QTest::newRow("physical, software and PDF")
            << QStringList{"Office PDF", "LaserJet", "Team Fax", "Inkjet"}
            << QStringList{"LaserJet", "Inkjet", "Office PDF", "Team Fax"}
            << QStringList{"LaserJet", "Inkjet", "Team Fax"} << "LaserJet";
        QTest::newRow("software only, PDF first")
            << QStringList{"My Document Writer", "Virtual Printer 2", "Team Fax"}
            << QStringList{"My Document Writer", "Virtual Printer 2", "Team Fax"}
            << QStringList{"Virtual Printer 2", "Team Fax"} << "Virtual Printer 2";
        // When every printer is a PDF printer nothing is offered, so selected is empty, as in the
        // empty row.
        QTest::newRow("only PDF printers")
            << QStringList{"Office PDF", "XeroxPDFLine"} << QStringList{"Office PDF", "XeroxPDFLine"}
            << QStringList{} << "";
        QTest::newRow("empty") << QStringList{} << QStringList{} << QStringList{} << "";
    }
    void choiceFromList() {
        QFETCH(QStringList, service);
        QFETCH(QStringList, ordered);
        QFETCH(QStringList, offered);
        QFETCH(QString, selected);
        // The row's names are captured by value, so the lambda still holds them whenever
        // getPrinters calls it.
        PrinterUtils::setSource([service] { return printers(service); });
        QCOMPARE(names(PrinterUtils::getPrinters()), ordered);
        // The capture starts before singlePageChoice, so any error line it writes is seen by the
        // check below.
        TestSupport::DiagnosticCapture console;
        const PrinterChoice choice = PrinterUtils::singlePageChoice();
        QCOMPARE(names(choice.printers), offered);
        // A missing selection compares as an empty QString, which matches the "" rows.
        QCOMPARE(choice.selected ? choice.selected->name : QString(), selected);
        QVERIFY2(!console.contains(QStringLiteral("Error fetching printers")),
                 qPrintable(console.lines().join('\n')));
    }

    // More printers than some sorts keep stable for: each group keeps its order.
    void longListKeepsServiceOrder() {
        QStringList service;
        QStringList physical;
        QStringList software;
        // Of i = 0..39, the 14 multiples of 3 (0, 3, …, 39) become Fax names and count as
        // software. The other 26 become Laser names and count as physical.
        for (int i = 0; i < 40; ++i) {
            const QString name =
                i % 3 == 0 ? QStringLiteral("Fax %1").arg(i) : QStringLiteral("Laser %1").arg(i);
            service << name;
            (i % 3 == 0 ? software : physical) << name;
        }
        // Reversing all three lists keeps each group in the service's order. The expected result
        // is therefore the physical names, then the software names, each as the service gave them.
        std::reverse(service.begin(), service.end());
        std::reverse(physical.begin(), physical.end());
        std::reverse(software.begin(), software.end());
        PrinterUtils::setSource([service] { return printers(service); });
        QCOMPARE(names(PrinterUtils::getPrinters()), physical + software);
    }

    void failureIsWrittenOnce() {
        // A source that throws makes both getPrinters and singlePageChoice see a failed fetch.
        PrinterUtils::setSource([]() -> PrinterList { throw std::runtime_error("scheduler unavailable"); });
        TestSupport::DiagnosticCapture console;
        const PrinterChoice choice = PrinterUtils::singlePageChoice();
        QVERIFY(choice.printers.isEmpty());
        QVERIFY(!choice.selected);
        // Exactly one line: the failure is written once, with the exception's text after the fixed
        // prefix.
        QCOMPARE(console.lines(),
                 QStringList{QStringLiteral("Error fetching printers: scheduler unavailable")});
    }

    // The private server: its queues come back sorted by name, physical first.
    void realServer() {
        // The expected names are the six queues of the private server, sorted by name with the
        // physical ones first.
        QVERIFY2(CupsTestServer::available(), "the private CUPS server is not running");
        QCOMPARE(names(PrinterUtils::getPrinters()),
                 (QStringList{"Filtered_Laser", "LaserJet_4250", "Rejecting_Laser", "Stopped_Inkjet",
                              "Office_PDF", "Team_Fax"}));
        const PrinterChoice choice = PrinterUtils::singlePageChoice();
        QCOMPARE(names(choice.printers), (QStringList{"Filtered_Laser", "LaserJet_4250", "Rejecting_Laser",
                                                      "Stopped_Inkjet", "Team_Fax"}));
        // The first offered queue is the selected one.
        QCOMPARE(choice.selected->name, QStringLiteral("Filtered_Laser"));
    }

    void serverWithoutPrintersIsNoFailure() {
        // The lpadmin -x calls below remove every queue from this server, leaving it running with
        // no printers.
        CupsTestServer::OwnServer own;
        QVERIFY(own.started());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // CUPS_SERVER in the child's environment sends lpadmin to this server rather than the
        // shared one.
        env.insert(QStringLiteral("CUPS_SERVER"), own.server());
        for (const char* queue : {"LaserJet_4250", "Office_PDF", "Team_Fax", "Stopped_Inkjet",
                                  "Rejecting_Laser", "Filtered_Laser"}) {
            QProcess lpadmin;
            lpadmin.setProcessEnvironment(env);
            lpadmin.start(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QString::fromLatin1(queue)});
            QVERIFY(lpadmin.waitForFinished());
            // Exit code 0 from each removal means all six queues existed there and are gone.
            QCOMPARE(lpadmin.exitCode(), 0);
        }
        // Set only after the removals, so getPrinters asks the emptied server. The previous server
        // returns when the function exits.
        ServerOverride override(own.server());
        TestSupport::DiagnosticCapture console;
        QVERIFY(PrinterUtils::getPrinters().isEmpty());
        const PrinterChoice choice = PrinterUtils::singlePageChoice();
        QVERIFY(choice.printers.isEmpty());
        // An empty console shows that a server with no printers is not written up as a fetch
        // failure.
        QVERIFY2(console.lines().isEmpty(), qPrintable(console.lines().join('\n')));
    }

    void stoppedServerIsAFailure() {
        CupsTestServer::OwnServer own;
        QVERIFY(own.started());
        ServerOverride override(own.server());
        // Six queues while the server runs prove that the override reaches it before it is
        // stopped.
        QCOMPARE(PrinterUtils::getPrinters().size(), 6);
        own.stop();
        TestSupport::DiagnosticCapture console;
        // Once the server is stopped, getPrinters throws instead of returning an empty list. This
        // is what separates this case from the empty server.
        QVERIFY_THROWS_EXCEPTION(std::exception, PrinterUtils::getPrinters());
        const PrinterChoice choice = PrinterUtils::singlePageChoice();
        QVERIFY(choice.printers.isEmpty());
        QVERIFY(!choice.selected);
        // Both calls together write one line, and that line must carry a message after the prefix,
        // not the prefix alone.
        QCOMPARE(console.lines().size(), 1);
        QVERIFY2(console.lines().first().startsWith(QStringLiteral("Error fetching printers: ")) &&
                     console.lines().first().size() > QStringLiteral("Error fetching printers: ").size(),
                 qPrintable(console.lines().first()));
    }
};

QTEST_GUILESS_MAIN(TestPrinterList)
#include "tst_printer_list.moc"
