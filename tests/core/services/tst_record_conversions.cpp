/*
 * Checks how Document and DocumentDetails read loosely typed JSON and write it back, how
 * ActionLogEntry serializes, and how the UTC timestamp helpers format instants. The table-driven
 * recordFromJson parses each received text with ordered_json, converts it with the chosen record's
 * fromJson and toJson, and compares the compact dump byte for byte with the expected text, so
 * member order and the form of each number matter. The helper j turns single quotes into double
 * quotes before anything is parsed. sizeOnly builds the default Document with only its size set.
 * The time-zone test changes TZ and restores it before it asserts anything.
 */
#include "models/action_log_entry.h"
#include "models/document.h"
#include "models/document_details.h"
#include "utils/utc_timestamp.h"

#include "test_environment.h"

#include <QTest>

#include <chrono>
#include <cstdlib>
#include <ctime>

using nlohmann::ordered_json;

// How the records read the shop's loosely typed JSON and write it back.
class TestRecordConversions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test function and its data function.
    void initTestCase() { TestSupport::initApplication(); }

    // One table: the record, the JSON received, the record written back as JSON.
    void recordFromJson_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("expected");

        // The write-back when no member is usable: each text member becomes an empty string and
        // size_bytes becomes 0, always in the record's own member order. The empty-object row and
        // the all-null row share it.
        const QByteArray emptyDocument =
            j("{'id':'','title':'','created_at':'','updated_at':'','size_bytes':0,"
              "'description':'','image_url':''}");
        // The members arrive in reverse order but come back in the record's fixed order, so toJson
        // does not follow input order. Date texts pass through unchanged.
        QTest::newRow("document: every member, other order")
            << "Document"
            << j("{'image_url':'https://x/c.png','description':'D','size_bytes':2048,"
                 "'updated_at':'2024-05-02 14:30:00','created_at':'2024-01-10','title':'T','id':'a1'}")
            << j("{'id':'a1','title':'T','created_at':'2024-01-10','updated_at':'2024-05-02 14:30:00',"
                 "'size_bytes':2048,'description':'D','image_url':'https://x/c.png'}");
        QTest::newRow("document: empty object") << "Document" << j("{}") << emptyDocument;
        QTest::newRow("document: nulls")
            << "Document"
            << j("{'id':null,'title':null,'created_at':null,'updated_at':null,'size_bytes':null,"
                 "'description':null,'image_url':null}")
            << emptyDocument;
        // A numeric id is written as its decimal text, 42 → "42". Each absent member falls back to
        // its default.
        QTest::newRow("document: number id, no title")
            << "Document" << j("{'id':42}")
            << j("{'id':'42','title':'','created_at':'','updated_at':'','size_bytes':0,"
                 "'description':'','image_url':''}");
        // Reals and booleans in text members become their JSON text: 2048.5 → "2048.5", true →
        // "true", false → "false".
        QTest::newRow("document: real and boolean in text fields")
            << "Document" << j("{'id':2048.5,'title':true,'description':false}")
            << j("{'id':'2048.5','title':'true','created_at':'','updated_at':'','size_bytes':0,"
                 "'description':'false','image_url':''}");
        // size_bytes accepts a JSON integer, including a negative one, or a quoted string of
        // decimal digits. The rows that follow show that a real (even a whole one such as 2048.0),
        // a boolean, letters, hexadecimal text and a value beyond the signed 64-bit range all give
        // 0.
        QTest::newRow("document: size as digits in quotes")
            << "Document" << j("{'size_bytes':'2048'}") << sizeOnly(2048);
        QTest::newRow("document: size negative integer")
            << "Document" << j("{'size_bytes':-5}") << sizeOnly(-5);
        QTest::newRow("document: size real") << "Document" << j("{'size_bytes':2048.5}") << sizeOnly(0);
        QTest::newRow("document: size whole real") << "Document" << j("{'size_bytes':2048.0}") << sizeOnly(0);
        QTest::newRow("document: size true") << "Document" << j("{'size_bytes':true}") << sizeOnly(0);
        QTest::newRow("document: size letters") << "Document" << j("{'size_bytes':'abc'}") << sizeOnly(0);
        QTest::newRow("document: size hexadecimal text")
            << "Document" << j("{'size_bytes':'0x10'}") << sizeOnly(0);
        QTest::newRow("document: size beyond 64 bits")
            << "Document" << j("{'size_bytes':18446744073709551615}") << sizeOnly(0);
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly (it would round to
        // …992). The quoted digits must therefore be read as an integer, without passing through a
        // double.
        QTest::newRow("document: size 64-bit")
            << "Document" << j("{'size_bytes':'9007199254740993'}") << sizeOnly(9007199254740993LL);
        // Non-ASCII text survives the round trip. nlohmann's dump writes it as raw UTF-8 by
        // default, which matches the UTF-8 bytes of the source literal.
        QTest::newRow("document: unicode title")
            << "Document" << j("{'title':'Cartamodelli – Été'}")
            << j("{'id':'','title':'Cartamodelli – Été','created_at':'','updated_at':'',"
                 "'size_bytes':0,'description':'','image_url':''}");

        // Builds the expected DocumentDetails dump, in which only valid_until and size_bytes vary.
        // Callers pass valid_until either already quoted or as the bare word null.
        const auto details = [](const char* validUntil, const char* size) {
            return j(QByteArray("{'id':'7','download_url':'https://x/d/k','valid_until':") + validUntil +
                     ",'file_name':'f.pdf','size_bytes':" + size + ",'mime_type':'application/pdf'}");
        };
        // The numeric id 7 comes back as "7". A valid_until without a fraction is written with
        // three millisecond digits: …59Z → …59.000Z.
        QTest::newRow("details: every member")
            << "DocumentDetails"
            << j("{'mime_type':'application/pdf','size_bytes':1234,'file_name':'f.pdf',"
                 "'valid_until':'2025-12-31T23:59:59Z','download_url':'https://x/d/k','id':7}")
            << details("'2025-12-31T23:59:59.000Z'", "1234");
        // When valid_until is absent it is written as JSON null, not as an empty string like the
        // text members.
        QTest::newRow("details: empty object")
            << "DocumentDetails" << j("{}")
            << j("{'id':'','download_url':'','valid_until':null,'file_name':'','size_bytes':0,"
                 "'mime_type':''}");
        // An unterminated object prefix. Each row appends its own valid_until and size_bytes
        // members and the closing brace.
        const QByteArray base = j("{'id':7,'download_url':'https://x/d/k','file_name':'f.pdf',"
                                  "'mime_type':'application/pdf',");
        // Empty text, a Unix number, null and a word that is not a date all give a null
        // valid_until. Only ISO date text is read.
        QTest::newRow("details: valid_until empty")
            << "DocumentDetails" << base + j("'valid_until':'','size_bytes':1}") << details("null", "1");
        QTest::newRow("details: valid_until number")
            << "DocumentDetails" << base + j("'valid_until':1735689599,'size_bytes':1}")
            << details("null", "1");
        QTest::newRow("details: valid_until null")
            << "DocumentDetails" << base + j("'valid_until':null,'size_bytes':1}") << details("null", "1");
        QTest::newRow("details: valid_until not a date")
            << "DocumentDetails" << base + j("'valid_until':'tomorrow','size_bytes':1}")
            << details("null", "1");
        // An offset is converted to UTC: 23:59:59+02:00 → 21:59:59.000Z.
        QTest::newRow("details: valid_until with offset")
            << "DocumentDetails" << base + j("'valid_until':'2025-12-31T23:59:59+02:00','size_bytes':1}")
            << details("'2025-12-31T21:59:59.000Z'", "1");
        // Milliseconds are kept exactly: .250 is written back as .250.
        QTest::newRow("details: valid_until with milliseconds")
            << "DocumentDetails" << base + j("'valid_until':'2024-05-01T09:30:15.250Z','size_bytes':1}")
            << details("'2024-05-01T09:30:15.250Z'", "1");
        QTest::newRow("details: size digits in quotes")
            << "DocumentDetails" << base + j("'size_bytes':'2048'}") << details("null", "2048");
        // "12ab" gives 0, so a leading run of digits is not taken on its own.
        QTest::newRow("details: size letters")
            << "DocumentDetails" << base + j("'size_bytes':'12ab'}") << details("null", "0");
        QTest::newRow("details: size real")
            << "DocumentDetails" << base + j("'size_bytes':2048.5}") << details("null", "0");
        QTest::newRow("details: size true")
            << "DocumentDetails" << base + j("'size_bytes':true}") << details("null", "0");
        QTest::newRow("details: size null")
            << "DocumentDetails" << base + j("'size_bytes':null}") << details("null", "0");
    }
    // Any record name other than "Document" goes to DocumentDetails. dump() with no indent gives
    // the compact form used in the expected texts.
    void recordFromJson() {
        QFETCH(QString, record);
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, expected);
        const ordered_json json = ordered_json::parse(received.toStdString());
        const ordered_json written = record == QLatin1String("Document")
                                         ? Document::fromJson(json).toJson()
                                         : DocumentDetails::fromJson(json).toJson();
        QCOMPARE(QByteArray::fromStdString(written.dump()), expected);
    }

    // Checks the parsed instant itself, not only its text. 2025-12-31T23:59:59Z is 1767225599
    // seconds after the Unix epoch.
    void validUntilIsTheInstant() {
        const DocumentDetails details = DocumentDetails::fromJson(
            ordered_json::parse(j("{'valid_until':'2025-12-31T23:59:59Z'}").toStdString()));
        QVERIFY(details.valid_until.has_value());
        QCOMPARE(details.valid_until->toSecsSinceEpoch(), 1767225599);
    }

    // ordered_json keeps the details keys in insertion order. A real such as 4.0 must stay a real
    // in the dump rather than becoming 4.
    void actionLogRecordKeepsOrderAndReals() {
        ordered_json details = ordered_json::object();
        details["printer"] = "Office";
        details["paper_size"] = "Letter";
        details["width"] = 4.0;
        details["height"] = 6.5;
        details["landscape"] = false;
        details["copies"] = 2;
        ActionLogEntry entry{"PRINT_SINGLE", "doc-1", "2024-05-01T09:30:15.123Z", details};
        QCOMPARE(QByteArray::fromStdString(entry.toJson().dump()),
                 j("{'action':'PRINT_SINGLE','document_id':'doc-1','timestamp':'2024-05-01T09:30:15.123Z',"
                   "'details':{'printer':'Office','paper_size':'Letter','width':4.0,'height':6.5,"
                   "'landscape':false,'copies':2}}"));
        // A null details argument is written as an empty object, which is the last member of the
        // dump.
        const ActionLogEntry open = ActionLogEntry::now("OPEN", "doc-1", nullptr);
        QVERIFY(open.toJson().dump().ends_with(j("'details':{}}").toStdString()));
    }

    // Six fractional digits are written unless the microseconds form whole milliseconds, in which
    // case three are written: …123456 → .123456, …123000 → .123, …000001 → .000001. A whole second
    // still gets .000.
    void timestampForm_data() {
        QTest::addColumn<qint64>("microsecondsSinceEpoch");
        QTest::addColumn<QString>("expected");
        QTest::newRow("microseconds") << Q_INT64_C(1714555815123456) << "2024-05-01T09:30:15.123456Z";
        QTest::newRow("whole milliseconds") << Q_INT64_C(1714555815123000) << "2024-05-01T09:30:15.123Z";
        QTest::newRow("whole second") << Q_INT64_C(1714555815000000) << "2024-05-01T09:30:15.000Z";
        QTest::newRow("one microsecond") << Q_INT64_C(1714555815000001) << "2024-05-01T09:30:15.000001Z";
        // One microsecond before 2000-03-01T00:00:00Z. This checks that the day carries correctly
        // through a leap February and that .999999 is not rounded up into the next second.
        QTest::newRow("leap day, year end") << Q_INT64_C(951868799999999) << "2000-02-29T23:59:59.999999Z";
        QTest::newRow("epoch") << Q_INT64_C(0) << "1970-01-01T00:00:00.000Z";
    }
    void timestampForm() {
        QFETCH(qint64, microsecondsSinceEpoch);
        QFETCH(QString, expected);
        // system_clock counts from the Unix epoch, so this is exactly the given number of
        // microseconds after 1970-01-01T00:00:00Z.
        const std::chrono::system_clock::time_point moment{std::chrono::microseconds(microsecondsSinceEpoch)};
        QCOMPARE(formatUtcTimestamp(moment), expected);
    }

    // The stamp is UTC whatever the machine's zone.
    void timestampIgnoresTheTimeZone() {
        // qgetenv returns a null array when TZ is unset, which lets the restore below tell "unset"
        // apart from "empty".
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", "Pacific/Chatham"); // +12:45 / +13:45
        // tzset makes the C library reread TZ, so local-time conversions inside
        // currentUtcTimestamp see the new zone.
        tzset();
        const QString stamp = currentUtcTimestamp();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // TZ is restored before any assertion, because a failing QVERIFY returns from the function
        // and would leave the zone changed for the tests that follow.
        if (previous.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        tzset();
        QVERIFY2(stamp.endsWith(QLatin1Char('Z')), qPrintable(stamp));
        const QDateTime parsed = QDateTime::fromString(stamp, Qt::ISODateWithMs);
        QVERIFY(parsed.isValid());
        // Five seconds of slack. A local-time stamp wrongly labelled Z would be off by the zone's
        // offset of 12:45 or more.
        QVERIFY2(qAbs(parsed.secsTo(now)) <= 5, qPrintable(stamp + " vs " + now.toString(Qt::ISODate)));
    }

private:
    // JSON text written with single quotes, to keep the table readable.
    static QByteArray j(QByteArray text) { return text.replace('\'', '"'); }
    // The expected dump of a Document that has only size_bytes set. QByteArray::number keeps the
    // minus sign of a negative size.
    static QByteArray sizeOnly(qint64 size) {
        return j(QByteArray("{'id':'','title':'','created_at':'','updated_at':'','size_bytes':") +
                 QByteArray::number(size) + ",'description':'','image_url':''}");
    }
};

// Generates main with a QCoreApplication and no GUI. The moc include that follows is needed
// because the Q_OBJECT class is declared inside this .cpp file.
QTEST_GUILESS_MAIN(TestRecordConversions)
#include "tst_record_conversions.moc"
