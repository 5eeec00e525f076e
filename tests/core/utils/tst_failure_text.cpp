// Every failure of the application is an AppError: caught as one type, shown
// as "Exception: " + message (its own) or with the other layer's text, also
// when it comes back from a worker thread.
#include "pdf/pdf_error.h"
#include "printing/print_error.h"
#include "printing/print_step.h"
#include "services/service_config.h"
#include "utils/app_error.h"
#include "utils/failure_text.h"
#include "utils/network_failure.h"

#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace {

// Throws one failure of the kind a table row names, so each test has a real exception in flight to
// hand to failureText through std::current_exception().
[[noreturn]] void throwKind(const QString& kind) {
    if (kind == QLatin1String("AppError"))
        throw AppError(QStringLiteral("Invalid document id"));
    if (kind == QLatin1String("AppError from a layer"))
        throw AppError::fromLayer(QStringLiteral("Permission denied"));
    if (kind == QLatin1String("NetworkFailure"))
        throw NetworkFailure(QNetworkReply::HostNotFoundError, QStringLiteral("Host shop.example not found"));
    if (kind == QLatin1String("PrintError"))
        throw PrintError(QStringLiteral("The printing service did not answer."));
    if (kind == QLatin1String("PdfError"))
        throw PdfError(QStringLiteral("The PDF cannot be written: disk full"));
    if (kind == QLatin1String("ConfigError"))
        throw ServiceConfig::ConfigError(QStringLiteral("No PEM certificate found in /tmp/ca.pem"));
    if (kind == QLatin1String("SinglePagePrintFailure"))
        throw SinglePagePrintFailure(QStringLiteral("Exception: The PDF cannot be processed: bad xref"),
                                     QStringLiteral("building the cropped document"));
    if (kind == QLatin1String("std::runtime_error"))
        throw std::runtime_error("an outside failure");
    // Any other name, the "int" row among them, ends here with a value that is no std::exception
    // at all, which failureText must still turn into text.
    throw 42;
}

} // namespace

class TestFailureText : public QObject {
    Q_OBJECT

    void table() {
        // Shared by both data functions; it is not under Q_SLOTS, so QtTest does not run it as a
        // test. appError says whether the throw must land in the AppError handler, shown is the
        // expected displayText and failureText, and what the expected what().
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("appError");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("what");
        QTest::newRow("own message") << "AppError" << true << "Exception: Invalid document id"
                                     << "Exception: Invalid document id";
        QTest::newRow("another layer's text") << "AppError from a layer" << true << "Permission denied"
                                              << "Permission denied";
        QTest::newRow("network") << "NetworkFailure" << true << "Host shop.example not found"
                                 << "Host shop.example not found";
        QTest::newRow("print server") << "PrintError" << true << "The printing service did not answer."
                                      << "The printing service did not answer.";
        // what() stays the bare message: console lines and the command line quote it.
        QTest::newRow("PDF") << "PdfError" << true << "Exception: The PDF cannot be written: disk full"
                             << "The PDF cannot be written: disk full";
        QTest::newRow("settings") << "ConfigError" << true
                                  << "Exception: No PEM certificate found in /tmp/ca.pem"
                                  << "Exception: No PEM certificate found in /tmp/ca.pem";
        // Its text is already a display text: never a second "Exception: ".
        QTest::newRow("print step") << "SinglePagePrintFailure" << true
                                    << "Exception: The PDF cannot be processed: bad xref"
                                    << "Exception: The PDF cannot be processed: bad xref";
        QTest::newRow("outside the family") << "std::runtime_error" << false << "an outside failure"
                                            << "an outside failure";
        // what is never compared for this row: the int lands in catch (...), where only
        // failureText is checked.
        QTest::newRow("not an exception") << "int" << false << "Unknown failure" << QString();
    }

private Q_SLOTS:
    void shownText_data() { table(); }
    void shownText() {
        QFETCH(QString, kind);
        QFETCH(bool, appError);
        QFETCH(QString, shown);
        QFETCH(QString, what);
        // Set only in the AppError handler, so the last check turns each row's appError flag into
        // a proof that the exception does or does not belong to the family.
        bool caughtAsAppError = false;
        try {
            throwKind(kind);
        } catch (const AppError& e) {
            caughtAsAppError = true;
            QCOMPARE(e.displayText(), shown);
            QCOMPARE(QString::fromUtf8(e.what()), what);
            // failureText on the exception in flight must equal displayText, so code that holds
            // only an exception_ptr shows what the type itself shows.
            QCOMPARE(failureText(std::current_exception()), shown);
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), what);
            QCOMPARE(failureText(std::current_exception()), shown);
        } catch (...) {
            QCOMPARE(failureText(std::current_exception()), shown);
        }
        // The AppError handler comes before the broader std::exception one, so a family member is
        // counted here before the handler below could take it.
        QCOMPARE(caughtAsAppError, appError);
    }

    // A worker's failure reaches the UI thread wrapped in QUnhandledException
    // and is shown as if it had been thrown there.
    void shownFromAWorker_data() { table(); }
    void shownFromAWorker() {
        QFETCH(QString, kind);
        QFETCH(QString, shown);
        // A local pool, whose destructor waits for its threads, so the worker has ended before the
        // test returns; kind is captured by value because the lambda runs on another thread.
        QThreadPool pool;
        QFuture<void> future = QtConcurrent::run(&pool, [kind] { throwKind(kind); });
        QString text;
        try {
            // waitForFinished rethrows the worker's failure on this thread; text stays empty if
            // nothing comes back, which fails the comparison.
            future.waitForFinished();
        } catch (...) {
            text = failureText(std::current_exception());
        }
        QCOMPARE(text, shown);
    }

    // A PDF failure is one of the family, and the helper that turns QPDF's
    // own exceptions into PdfError lets every PdfError through unchanged.
    void pdfErrorsKeepTheirMessage() {
        try {
            // A std::logic_error from inside the callable comes out as a PdfError whose message
            // gains the prefix "The PDF cannot be processed: ".
            withPdfErrors([]() -> int { throw std::logic_error("object 12 0 is damaged"); });
            QFAIL("nothing was thrown");
        } catch (const AppError& e) {
            // Caught through the base type and then checked with dynamic_cast, showing both that
            // it is an AppError and that it is the PdfError kind.
            QVERIFY(dynamic_cast<const PdfError*>(&e));
            QCOMPARE(e.message(), QStringLiteral("The PDF cannot be processed: object 12 0 is damaged"));
        }
        try {
            // A PdfError thrown inside passes through with its message as it was, without the
            // prefix added a second time.
            withPdfErrors([]() -> int { throw PdfError(QStringLiteral("The outline cannot be read")); });
            QFAIL("nothing was thrown");
        } catch (const PdfError& e) {
            QCOMPARE(e.message(), QStringLiteral("The outline cannot be read"));
        }
    }
};

QTEST_GUILESS_MAIN(TestFailureText)
#include "tst_failure_text.moc"
