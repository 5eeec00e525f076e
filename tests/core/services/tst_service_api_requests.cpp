/*
 * Drives ApiService against a sandbox shop that is started once for the suite, and checks both the
 * requests it sends, read back from the sandbox's journal, and how it treats the answers.
 * initTestCase starts the sandbox and points the service at it through TAVREL_SERVICE_ORIGIN.
 * Before each test, init installs isolated settings holding a fixed device id, resets the shop and
 * clears the keychain. After each test, cleanup adds the journal's secrets to m_secrets, and
 * cleanupTestCase finally checks that none of them appeared in the console output caught by
 * ConsoleWatch. Most tests sign in and then clear the journal, so that journal[0] is the request
 * under test.
 */
#include "service_test_support.h"

#include "models/action_log_entry.h"
#include "services/settings_store.h"
#include "test_environment.h"
#include "utils/app_error.h"
#include "utils/network_failure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUrlQuery>

#include <ctime>
#include <memory>

using namespace ServiceTest;
using nlohmann::ordered_json;

// What goes over the wire, read back from the sandbox's journal.
class TestServiceApiRequests : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ConsoleWatch is created before the sandbox starts and before any service call. The origin
    // variable can only be set after startInstance, because the origin is known only then.
    void initTestCase() {
        TestSupport::initApplication();
        m_watch = std::make_unique<ConsoleWatch>();
        m_shop = std::make_unique<SandboxClient>(SandboxClient::fromEnvironment().startInstance());
        qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
    }
    // The device id is stored in fresh settings before anything runs. reset returns the shop's
    // documents to their initial state, as newEditionChangesTheListAndTheBytes checks.
    void init() {
        m_settings = std::make_unique<TestSupport::IsolatedSettings>();
        SettingsStore::setValue(SettingsStore::deviceIdKey, deviceId);
        m_shop->reset();
        clearKeychain();
    }
    // The journal is read here, before the next init resets the shop. Secrets accumulate across
    // tests, so the final console check covers the whole suite.
    void cleanup() {
        m_secrets += secretsIn(m_shop->journal());
        m_settings.reset();
    }
    // The keychain is cleared after the last test so that no token is left behind by the suite.
    void cleanupTestCase() {
        clearKeychain();
        verifyNoSecretOnConsole(*m_watch, m_secrets);
        m_watch.reset();
    }

    // Login trims spaces and tabs around both username and password. It posts to a path beginning
    // with a double slash, sends no Authorization header, and orders the body as username,
    // password, device_id.
    void signInSendsTrimmedBodyToTheDoubleSlashPath() {
        const ApiResponse answer = await(ApiService::login(QStringLiteral("  reader@sandbox.tavrel.test \t"),
                                                           QStringLiteral(" sandbox-reader-1 "), deviceId));
        QCOMPARE(answer.statusCode, 200);
        const auto journal = m_shop->journal();
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal[0].method, QByteArray("POST"));
        QCOMPARE(journal[0].target, QByteArray("//wp-json/api/login"));
        QCOMPARE(journal[0].header("Content-Type"), QByteArray("application/json"));
        QVERIFY(journal[0].header("Authorization").isNull());
        QCOMPARE(journal[0].body, QByteArray(R"({"username":"reader@sandbox.tavrel.test",)"
                                             R"("password":"sandbox-reader-1","device_id":")") +
                                      deviceId + "\"}");
    }

    // A refused login comes back as an ApiResponse carrying the 403 status and the body, not as a
    // thrown AppError.
    void signInAnswerIsReturnedWhateverItsStatus() {
        const ApiResponse answer =
            await(ApiService::login(SandboxClient::sampleEmail, QStringLiteral("wrong"), deviceId));
        QCOMPARE(answer.statusCode, 403);
        QVERIFY(answer.body.contains("invalid_credentials"));
    }

    // Shops behind PHP answer chunked, as JSON with a charset, in pieces.
    void chunkedAnswersAreReadWhole_data() {
        QTest::addColumn<QString>("operation");
        // One row per operation, each run against the chunked shop.
        for (const char* operation : {"login", "refresh", "documents", "document"})
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }
    void chunkedAnswersAreReadWhole() {
        QFETCH(QString, operation);
        // Signing in first gives refresh a token and gives the list and details calls a stored
        // access token.
        const Tokens tokens = signIn(deviceId);
        m_shop->setChunked(true);
        // The guard restores the chunked mode chosen by the environment even when a failing
        // QCOMPARE returns early.
        const auto restore =
            qScopeGuard([this] { m_shop->setChunked(SandboxClient::chunkedByEnvironment()); });
        // Clearing the journal after sign-in makes journal().at(0) the login under test in the
        // first branch.
        m_shop->clearJournal();
        if (operation == QLatin1String("login")) {
            const ApiResponse answer =
                await(ApiService::login(SandboxClient::sampleEmail, SandboxClient::samplePassword, deviceId));
            QCOMPARE(answer.statusCode, 200);
            const auto json = nlohmann::json::parse(answer.body.toStdString());
            QVERIFY(json.at("access_token").is_string());
            QVERIFY(json.at("refresh_token").is_string());
            QCOMPARE(json.at("user_email").get<std::string>(), std::string(SandboxClient::sampleEmail));
            QCOMPARE(m_shop->journal().at(0).target, QByteArray("//wp-json/api/login"));
        } else if (operation == QLatin1String("refresh")) {
            const ApiResponse answer =
                await(ApiService::refreshToken("1.0.0", deviceId, "en", "linux 12", tokens.refresh));
            QCOMPARE(answer.statusCode, 200);
            QVERIFY(nlohmann::json::parse(answer.body.toStdString()).at("access_token").is_string());
        } else if (operation == QLatin1String("documents")) {
            const QList<Document> documents = await(ApiService::getDocuments());
            QCOMPARE(documents.size(), 10);
            QCOMPARE(documents.last().id, QStringLiteral("pocket-guide"));
        } else {
            const DocumentDetails details = await(ApiService::getDocumentDetails("complete-handbook"));
            QCOMPARE(details.id, QStringLiteral("complete-handbook"));
            QCOMPARE(details.file_name, QStringLiteral("complete-handbook.pdf"));
        }

        // The shop really answered chunked (so that this test can fail).
        QNetworkRequest probe{QUrl(m_shop->origin() + "/wp-json/api/documents")};
        // This probe goes straight through the service's network manager, bypassing ApiService's
        // decoding, so the raw response headers can be read.
        std::unique_ptr<QNetworkReply> reply(ApiService::network()->get(probe));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // wait returns false if finished is not emitted within 20 seconds, which fails the test
        // instead of letting it hang.
        QVERIFY(finished.wait(20000));
        QCOMPARE(reply->rawHeader("Transfer-Encoding"), QByteArray("chunked"));
        QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    }

    // The body order is refresh_token, os, app_version, language, device_id, which differs from
    // the argument order. The target has a single slash and the request carries no Authorization
    // header.
    void refreshSendsItsFiveMembersInOrder() {
        const Tokens tokens = signIn(deviceId);
        m_shop->clearJournal();
        const ApiResponse answer =
            await(ApiService::refreshToken(QStringLiteral("1.4.2"), deviceId, QStringLiteral("de"),
                                           QStringLiteral("linux 12"), tokens.refresh));
        QCOMPARE(answer.statusCode, 200);
        QVERIFY(answer.body.contains("\"latest_app_version\""));
        const auto journal = m_shop->journal();
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal[0].target, QByteArray("/wp-json/api/token/refresh"));
        QCOMPARE(journal[0].header("Content-Type"), QByteArray("application/json"));
        QVERIFY(journal[0].header("Authorization").isNull());
        QCOMPARE(journal[0].body,
                 QByteArray(R"({"refresh_token":")") + tokens.refresh.toUtf8() +
                     R"(","os":"linux 12","app_version":"1.4.2","language":"de","device_id":")" + deviceId +
                     "\"}");
        // The os text reaches the console. It is not among the collected secrets, so the final
        // console check still passes.
        QVERIFY(m_watch->contains(QStringLiteral("linux 12")));
    }

    // A refresh token the shop does not know gets 401, which is returned in the answer rather than
    // thrown.
    void refusedRefreshIsReturnedNotThrown() {
        const ApiResponse answer =
            await(ApiService::refreshToken(QStringLiteral("1.0.0"), deviceId, QStringLiteral("en"),
                                           QStringLiteral("linux 12"), "rt-unknown"));
        QCOMPARE(answer.statusCode, 401);
    }

    // The list is a GET that carries the Bearer access token, and it sends Content-Type
    // application/json even though the body is empty.
    void documentListCarriesTheBearerToken() {
        const Tokens tokens = signIn(deviceId);
        m_shop->clearJournal();
        const QList<Document> documents = await(ApiService::getDocuments());
        QCOMPARE(documents.size(), 10);
        QCOMPARE(documents[0].id, QStringLiteral("atlas-of-patterns"));
        QCOMPARE(documents[0].title, QStringLiteral("Atlas of Sewing Patterns"));
        // The shop sends this id as a JSON number, and Document turns it into the text "42".
        QCOMPARE(documents[1].id, QStringLiteral("42")); // a number in the answer
        QVERIFY(documents[0].size_bytes > 1000);
        QVERIFY(documents[0].image_url.startsWith(m_shop->origin()));
        const auto journal = m_shop->journal();
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal[0].method, QByteArray("GET"));
        QCOMPARE(journal[0].target, QByteArray("/wp-json/api/documents"));
        QCOMPARE(journal[0].header("Authorization"), "Bearer " + tokens.access.toUtf8());
        QCOMPARE(journal[0].header("Content-Type"), QByteArray("application/json"));
        QVERIFY(journal[0].body.isEmpty());
    }

    // The id becomes a single path segment: a space → %20 and # → %23, while & stays as it is.
    void documentIdIsOnePercentEncodedSegment_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("plain") << "atlas-of-patterns"
                               << QByteArray("/wp-json/api/documents/atlas-of-patterns");
        QTest::newRow("number") << "42" << QByteArray("/wp-json/api/documents/42");
        QTest::newRow("space, ampersand, hash")
            << "Notes & Sketches #1" << QByteArray("/wp-json/api/documents/Notes%20&%20Sketches%20%231");
    }
    // For each id the shop returns details whose download address lies under origin/download/ and
    // whose valid_until is still in the future.
    void documentIdIsOnePercentEncodedSegment() {
        QFETCH(QString, id);
        QFETCH(QByteArray, target);
        signIn(deviceId);
        m_shop->clearJournal();
        const DocumentDetails details = await(ApiService::getDocumentDetails(id));
        QCOMPARE(details.id, id);
        QVERIFY(details.download_url.startsWith(m_shop->origin() + "/download/"));
        QVERIFY(details.valid_until.has_value());
        QVERIFY(*details.valid_until > QDateTime::currentDateTimeUtc());
        QCOMPARE(details.mime_type, QStringLiteral("application/pdf"));
        const auto journal = m_shop->journal();
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal[0].target, target);
    }

    // / → %2F and ? → %3F, while = stays, so the id cannot reach another path or add a query. The
    // shop finds no document by that id and the call throws, but the journal shows the request was
    // still sent.
    void slashInIdStaysInsideTheSegment() {
        signIn(deviceId);
        m_shop->clearJournal();
        QVERIFY_THROWS_EXCEPTION(AppError, await(ApiService::getDocumentDetails("../documents?x=1")));
        QCOMPARE(m_shop->journal().at(0).target, QByteArray("/wp-json/api/documents/..%2Fdocuments%3Fx=1"));
    }

    void dotSegmentIdsAreRefused_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }
    // An empty id, "." and ".." are refused before any request is made: the journal stays empty
    // and the error text is fixed.
    void dotSegmentIdsAreRefused() {
        QFETCH(QString, id);
        signIn(deviceId);
        m_shop->clearJournal();
        QString failure;
        try {
            await(ApiService::getDocumentDetails(id));
        } catch (const AppError& error) {
            failure = error.displayText();
        }
        QCOMPARE(failure, QStringLiteral("Exception: Invalid document id"));
        QVERIFY(m_shop->journal().isEmpty());
    }

    void actionLogBodyInAnyTimeZone_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Kathmandu +05:45") << QByteArray("Asia/Kathmandu");
        QTest::newRow("St Johns -03:30") << QByteArray("America/St_Johns");
        QTest::newRow("UTC") << QByteArray("UTC");
    }
    // TZ is changed only around logAction, and the UTC reference time is read immediately after
    // the call.
    void actionLogBodyInAnyTimeZone() {
        QFETCH(QByteArray, zone);
        const Tokens tokens = signIn(deviceId);
        m_shop->clearJournal();
        ordered_json details = ordered_json::object();
        details["printer"] = "Office_PDF";
        details["paper_size"] = "Letter";
        details["width"] = 4.0;
        details["height"] = 6.5;
        details["landscape"] = true;
        details["copies"] = 2;
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        await(ApiService::logAction(Actions::printSingle, "atlas-of-patterns", details));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        qputenv("TZ", previous);
        tzset();

        const auto journal = m_shop->journal();
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal[0].method, QByteArray("POST"));
        QCOMPARE(journal[0].target, QByteArray("/wp-json/api/logs"));
        QCOMPARE(journal[0].header("Authorization"), "Bearer " + tokens.access.toUtf8());
        QCOMPARE(journal[0].header("Content-Type"), QByteArray("application/json"));
        // Accepts a timestamp with either three or six fractional digits followed by Z. Requires
        // the details keys in insertion order, with width kept as the real 4.0.
        static const QRegularExpression shape(QString::fromLatin1(
            R"re(^\{"action":"PRINT_SINGLE","document_id":"atlas-of-patterns",)re"
            R"re("timestamp":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z)",)re"
            R"re("details":\{"printer":"Office_PDF","paper_size":"Letter","width":4\.0,)re"
            R"re("height":6\.5,"landscape":true,"copies":2\}\}$)re"));
        const QRegularExpressionMatch match = shape.match(QString::fromUtf8(journal[0].body));
        QVERIFY2(match.hasMatch(), journal[0].body.constData());
        const QDateTime stamp = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
        // A stamp taken in local time would be off by 5:45 or 3:30, far outside the five seconds
        // allowed.
        QVERIFY2(qAbs(stamp.msecsTo(now)) < 5000, qPrintable(match.captured(1)));
        // The shop stored exactly one log entry, the one just sent.
        QCOMPARE(m_shop->actionLogs().size(), 1u);
    }

    // Empty details are sent as {}, the last member of the body.
    void emptyDetailsAreAnEmptyObject() {
        signIn(deviceId);
        m_shop->clearJournal();
        await(ApiService::logAction(Actions::open, "42", ordered_json::object()));
        const QByteArray body = m_shop->journal().at(0).body;
        QVERIFY2(body.startsWith(R"({"action":"OPEN","document_id":"42","timestamp":")"), body.constData());
        QVERIFY2(body.endsWith(R"(Z","details":{}})"), body.constData());
    }

    // The list and details calls accept only 200, so even 201 fails. Logging accepts 200 and 201
    // but not 204. Each failure text ends with the status number.
    void statusDecidesSuccess_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected"); // the failure's display text; empty: success
        QTest::newRow("list 500") << "documents" << 500 << "Exception: Error retrieving documents: 500";
        QTest::newRow("list 403") << "documents" << 403 << "Exception: Error retrieving documents: 403";
        QTest::newRow("details 404") << "document" << 404 << "Exception: Error retrieving document: 404";
        QTest::newRow("details 201") << "document" << 201 << "Exception: Error retrieving document: 201";
        QTest::newRow("log 200") << "logs" << 200 << "";
        QTest::newRow("log 201") << "logs" << 201 << "";
        QTest::newRow("log 204") << "logs" << 204 << "Exception: Error logging action: 204";
        QTest::newRow("log 400") << "logs" << 400 << "Exception: Error logging action: 400";
    }
    void statusDecidesSuccess() {
        QFETCH(QString, endpoint);
        QFETCH(int, status);
        QFETCH(QString, expected);
        signIn(deviceId);
        SandboxClient::Fault fault;
        fault.status = status;
        // 204 is sent with an empty body. Every other status gets a body that could pass as either
        // a list or a details answer, so any failure comes from the status and not from the body.
        fault.body = status == 204 ? QByteArray() : QByteArray(R"({"id":"x","documents":[]})");
        m_shop->setFault(endpoint, fault);
        QString failure;
        try {
            if (endpoint == QLatin1String("documents"))
                await(ApiService::getDocuments());
            else if (endpoint == QLatin1String("document"))
                await(ApiService::getDocumentDetails("atlas-of-patterns"));
            else
                await(ApiService::logAction(Actions::download, "atlas-of-patterns", ordered_json::object()));
        } catch (const AppError& error) {
            failure = error.displayText();
        }
        QCOMPARE(failure, expected);
    }

    // A missing or null documents member gives an empty list. Elements keep the loose typing: a
    // numeric id and a quoted size are both read. Anything else that is not an array of objects,
    // or a top-level value that is not an object, is a FormatException.
    void listAnswerShapes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: fails
        QTest::newRow("no documents member") << QByteArray(R"({"total":0})") << 0;
        QTest::newRow("documents null") << QByteArray(R"({"documents":null})") << 0;
        QTest::newRow("empty list") << QByteArray(R"({"documents":[]})") << 0;
        QTest::newRow("two") << QByteArray(R"({"documents":[{"id":1},{"id":"b","size_bytes":"7"}]})") << 2;
        QTest::newRow("documents not a list") << QByteArray(R"({"documents":"secret-ish text"})") << -1;
        QTest::newRow("element not an object") << QByteArray(R"({"documents":[3]})") << -1;
        QTest::newRow("not JSON") << QByteArray("<html>secret-ish text</html>") << -1;
        QTest::newRow("JSON array") << QByteArray("[]") << -1;
    }
    void listAnswerShapes() {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        signIn(deviceId);
        SandboxClient::Fault fault;
        fault.status = 200;
        fault.body = body;
        m_shop->setFault("documents", fault);
        // A row expecting -1 that does not throw fails at the count comparison. A row with a real
        // count that does throw fails at QCOMPARE(count, -1).
        try {
            const QList<Document> documents = await(ApiService::getDocuments());
            QCOMPARE(documents.size(), count);
        } catch (const AppError& error) {
            QCOMPARE(count, -1);
            // The failure names the problem, never the body it read.
            QVERIFY2(!error.displayText().contains("secret-ish"), qPrintable(error.displayText()));
            QVERIFY(error.displayText().startsWith("FormatException"));
        }
    }

    // The versions set on the shop are echoed in the refresh answer exactly, including a null
    // minimum.
    void versionsFollowTheShop_data() {
        QTest::addColumn<QVariant>("latest"); // invalid: null
        QTest::addColumn<QVariant>("minimum");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("both")
            << QVariant("2.1.0") << QVariant("1.2.0")
            << QByteArray("\"latest_app_version\":\"2.1.0\",\"minimum_app_version_allowed\":\"1.2.0\"");
        QTest::newRow("null minimum")
            << QVariant("2.1.0") << QVariant()
            << QByteArray("\"latest_app_version\":\"2.1.0\",\"minimum_app_version_allowed\":null");
    }
    void versionsFollowTheShop() {
        QFETCH(QVariant, latest);
        QFETCH(QVariant, minimum);
        QFETCH(QByteArray, expected);
        const Tokens tokens = signIn(deviceId);
        // A default-constructed nlohmann::json is null, so an invalid QVariant becomes a JSON
        // null.
        const auto text = [](const QVariant& value) {
            return value.isValid() ? nlohmann::json(value.toString().toStdString()) : nlohmann::json();
        };
        m_shop->setVersions(text(latest), text(minimum));
        const ApiResponse answer =
            await(ApiService::refreshToken("1.0.0", deviceId, "en", "linux 12", tokens.refresh));
        QCOMPARE(answer.statusCode, 200);
        QVERIFY2(answer.body.contains(expected),
                 "the versions set through the control interface are not answered");
    }

    // The download address works without any token. The journal is cleared after the details call,
    // so at(0) is the download itself. The PDF's length equals size_bytes in both the list and the
    // details.
    void downloadAddressNeedsNoToken() {
        signIn(deviceId);
        const QList<Document> documents = await(ApiService::getDocuments());
        const DocumentDetails details = await(ApiService::getDocumentDetails(documents[0].id));
        m_shop->clearJournal();
        QNetworkRequest request{QUrl(details.download_url)};
        std::unique_ptr<QNetworkReply> reply(ApiService::network()->get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray pdf = reply->readAll();
        QVERIFY(pdf.startsWith("%PDF-"));
        QCOMPARE(pdf.size(), documents[0].size_bytes);
        QCOMPARE(details.size_bytes, documents[0].size_bytes);
        QVERIFY(m_shop->journal().at(0).header("Authorization").isNull());

        // The address is signed: its query is part of it.
        const QUrlQuery query(QUrl(details.download_url).query());
        QVERIFY(query.hasQueryItem("Expires"));
        QVERIFY(query.hasQueryItem("Signature"));
        // Without its Expires and Signature query the same path is refused with 403.
        QNetworkRequest bare{QUrl(details.download_url).adjusted(QUrl::RemoveQuery)};
        std::unique_ptr<QNetworkReply> withoutQuery(ApiService::network()->get(bare));
        QSignalSpy withoutQueryFinished(withoutQuery.get(), &QNetworkReply::finished);
        QVERIFY(withoutQueryFinished.wait(20000));
        QCOMPARE(withoutQuery->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);

        // A guessed key finds nothing.
        QNetworkRequest guess{QUrl(m_shop->origin() + "/download/" + QString(64, QLatin1Char('0')))};
        std::unique_ptr<QNetworkReply> refused(ApiService::network()->get(guess));
        QSignalSpy refusedFinished(refused.get(), &QNetworkReply::finished);
        QVERIFY(refusedFinished.wait(20000));
        // A key that was never issued gives 404, not 403.
        QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    }

    // The sandbox as the download tests use it: a new edition changes the
    // list and the bytes; a connection dropped halfway delivers only a part.
    void newEditionChangesTheListAndTheBytes() {
        signIn(deviceId);
        const QString id = QStringLiteral("atlas-of-patterns");
        const Document before = documentNamed(id);
        // These bytes of the first edition are kept so they can be compared with the bytes of the
        // new one.
        const Fetched first = fetch(await(ApiService::getDocumentDetails(id)).download_url);
        QCOMPARE(first.status, 200);

        // Publishing a new edition changes both the list's updated_at and the downloaded bytes.
        // The new details report the new size.
        m_shop->publishNewVersion(id, QStringLiteral("2025-06-01 10:00:00"));
        const Document after = documentNamed(id);
        QCOMPARE(after.updated_at, QStringLiteral("2025-06-01 10:00:00"));
        QVERIFY(after.updated_at != before.updated_at);
        const DocumentDetails details = await(ApiService::getDocumentDetails(id));
        const Fetched second = fetch(details.download_url);
        QCOMPARE(second.status, 200);
        QVERIFY(second.bytes.startsWith("%PDF-"));
        QVERIFY(second.bytes != first.bytes);
        QCOMPARE(second.bytes.size(), after.size_bytes);
        QCOMPARE(details.size_bytes, after.size_bytes);

        // After reset, the test signs in again and the list shows the original updated_at once
        // more.
        m_shop->reset();
        signIn(deviceId);
        QCOMPARE(documentNamed(id).updated_at, before.updated_at);
    }

    void downloadCutOffHalfway() {
        signIn(deviceId);
        const DocumentDetails details = await(ApiService::getDocumentDetails("complete-handbook"));
        QVERIFY(details.size_bytes > 100000);
        // A designated initializer: only truncateAfterBytes is set, and every other Fault member
        // keeps its default.
        m_shop->setFault("download", {.truncateAfterBytes = 50000});
        const Fetched cut = fetch(details.download_url);
        QCOMPARE(cut.error, QNetworkReply::RemoteHostClosedError);
        QVERIFY2(cut.bytes.size() <= 50000, qPrintable(QString::number(cut.bytes.size())));
        m_shop->clearFaults();
        const Fetched whole = fetch(details.download_url);
        QCOMPARE(whole.error, QNetworkReply::NoError);
        QCOMPARE(whole.bytes.size(), details.size_bytes);
        // The whole download starts with the cut bytes, so the cut-off download delivered a true
        // prefix of the file and nothing else.
        QVERIFY(whole.bytes.startsWith(cut.bytes));
    }

    void missingTokenSendsNothing_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("storedToken");
        QTest::newRow("list, none") << "documents" << QString();
        QTest::newRow("list, empty") << "documents"
                                     << "";
        QTest::newRow("details, none") << "document" << QString();
        QTest::newRow("log, none") << "logs" << QString();
    }
    void missingTokenSendsNothing() {
        QFETCH(QString, operation);
        QFETCH(QString, storedToken);
        // A null token skips the write, leaving the keychain as init cleared it, while "" stores
        // an empty token. Both fail the same way, before anything is sent.
        if (!storedToken.isNull())
            await(CredentialStore::write(CredentialStore::tokenKey, storedToken));
        QString failure;
        try {
            if (operation == QLatin1String("documents"))
                await(ApiService::getDocuments());
            else if (operation == QLatin1String("document"))
                await(ApiService::getDocumentDetails("42"));
            else
                await(ApiService::logAction(Actions::open, "42", ordered_json::object()));
        } catch (const AppError& error) {
            failure = error.displayText();
        }
        QCOMPARE(failure, QStringLiteral("Exception: Token not found. Please login."));
        QVERIFY(m_shop->journal().isEmpty());
    }

private:
    // The result of one plain GET. A default Fetched has status 0, so if the reply never finishes,
    // any check on status or size fails.
    struct Fetched {
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray bytes;
    };
    // A plain GET, as a download does it.
    static Fetched fetch(const QString& address) {
        // No headers are set, so the request carries no Authorization header, just like a
        // download.
        std::unique_ptr<QNetworkReply> reply(ApiService::network()->get(QNetworkRequest(QUrl(address))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // A minute is allowed for a full download. On timeout the default Fetched is returned.
        if (!finished.wait(60000))
            return {};
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
                reply->readAll()};
    }
    // Fetches the whole list on each call and returns the document with the matching id. If none
    // matches, it returns a default Document, whose fields then fail the caller's comparisons.
    static Document documentNamed(const QString& id) {
        for (const Document& document : await(ApiService::getDocuments()))
            if (document.id == id)
                return document;
        return {};
    }

    // init stores this device id in the settings, and every login and refresh body sends it.
    const QByteArray deviceId = "0b6c8a52-3f4e-4d7a-9c1e-5a2b7d9e4f10";
    std::unique_ptr<ConsoleWatch> m_watch;
    std::unique_ptr<SandboxClient> m_shop;
    // Recreated in each init and dropped in each cleanup, so no setting outlives its test.
    std::unique_ptr<TestSupport::IsolatedSettings> m_settings;
    // Secrets gathered from every test's journal, which are checked against the console once at
    // the end of the suite.
    QStringList m_secrets;
};

// Generates main with a QCoreApplication and no GUI, enough for QNetworkAccessManager and
// QSignalSpy.
QTEST_GUILESS_MAIN(TestServiceApiRequests)
#include "tst_service_api_requests.moc"
