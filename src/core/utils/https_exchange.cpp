/*
 * Sends one HTTPS request through libcurl's multi interface on a transfer thread and hands its
 * status and body back to the awaiting coroutine. send builds a Transfer from the origin and the
 * raw target, and CurlTransfer::run executes perform on a pool thread. perform drives the transfer
 * in a polling loop that watches an inactivity timer and the quit flag, while collect caps the
 * body it gathers. Failures come back as an Outcome holding a QNetworkReply code and text, which
 * send turns into NetworkFailure.
 */
#include "https_exchange.h"

#include "curl_transfer.h"
#include "network_failure.h"

#include <qcoro/qcorofuture.h>

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace HttpsExchange {
namespace {

// A sign-in answer is a few hundred bytes; anything beyond this is refused
// instead of being held in memory.
constexpr qsizetype maximumAnswerBytes = 16 * 1024 * 1024;
// The longest wait of curl_multi_poll, so the timer and quit flag are checked at least every 50 ms
// even while nothing arrives.
constexpr int pollMilliseconds = 50;

// What the worker thread hands back: an answer, or a failure as code and text.
struct Outcome {
    Answer answer;
    // Set only when the transfer failed; answer is then left at its defaults.
    std::optional<QNetworkReply::NetworkError> failure;
    QString failureText;
};

struct Transfer {
    // The encoded origin followed by the target bytes, handed to curl unchanged.
    QByteArray url;
    QByteArray method;
    // Complete "Name: value" lines, as curl_slist_append takes them.
    QList<QByteArray> headerLines;
    QByteArray body;
    QString host;
    // Time allowed without any byte moving, not for the whole transfer; zero times out on the
    // first pass that is still running.
    std::chrono::milliseconds inactivityTimeout{0};
};

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Received {
    QByteArray body;
    bool tooLarge = false;
};

// curl's write callback appends each chunk unless the total would pass maximumAnswerBytes.
// Example: holding 16 MiB minus 10 bytes, a 20-byte chunk sets tooLarge and returns 0, so the
// stored body never exceeds the limit.
size_t collect(char* data, size_t size, size_t count, void* target) {
    auto* received = static_cast<Received*>(target);
    const size_t length = size * count;
    if (received->body.size() + static_cast<qsizetype>(length) > maximumAnswerBytes) {
        received->tooLarge = true;
        return 0; // makes curl stop with CURLE_WRITE_ERROR
    }
    received->body.append(data, static_cast<qsizetype>(length));
    return length;
}

Outcome failure(QNetworkReply::NetworkError code, QString text) {
    Outcome outcome;
    outcome.failure = code;
    outcome.failureText = std::move(text);
    return outcome;
}

QString timeoutText(const Transfer& transfer) {
    return QStringLiteral("TimeoutException: no answer from %1 within %2 seconds")
        .arg(transfer.host)
        .arg(transfer.inactivityTimeout.count() / 1000.0);
}

// Maps a curl result to a QNetworkReply code and a text. detail is curl's error buffer, with
// curl_easy_strerror used when it stayed empty; only the TLS, protocol and default cases show
// curl's own text.
Outcome failureOf(CURLcode code, const char* detail, const Transfer& transfer) {
    const QString message = QString::fromUtf8(*detail ? detail : curl_easy_strerror(code));
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return failure(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"));
    case CURLE_COULDNT_RESOLVE_HOST:
        return failure(QNetworkReply::HostNotFoundError,
                       QStringLiteral("Host %1 not found").arg(transfer.host));
    case CURLE_OPERATION_TIMEDOUT:
        return failure(QNetworkReply::TimeoutError, timeoutText(transfer));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return failure(QNetworkReply::SslHandshakeFailedError,
                       QStringLiteral("SSL handshake failed: ") + message);
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return failure(QNetworkReply::RemoteHostClosedError,
                       QStringLiteral("Connection closed before a full answer arrived"));
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return failure(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid HTTP answer: ") + message);
    case CURLE_ABORTED_BY_CALLBACK:
        return failure(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    default:
        return failure(QNetworkReply::UnknownNetworkError, message);
    }
}

// Runs on a worker thread; never throws.
Outcome perform(const Transfer& transfer) {
    CurlTransfer::EasyHandle easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        return failure(QNetworkReply::UnknownNetworkError, QStringLiteral("The HTTP client could not start"));
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const QByteArray& line : transfer.headerLines) {
        // curl_slist_append returns the list's head, or null on failure; on null the earlier nodes
        // are still owned by headers and freed by its deleter.
        curl_slist* extended = curl_slist_append(headers.get(), line.constData());
        if (!extended)
            return failure(QNetworkReply::UnknownNetworkError, QStringLiteral("Out of memory"));
        (void)headers.release();
        headers.reset(extended);
    }
    // Zeroed so failureOf can tell whether curl wrote a message into it.
    char detail[CURL_ERROR_SIZE] = {};
    Received received;
    CURL* handle = easy.get();
    // Only the https scheme is allowed for this exchange.
    CurlTransfer::configure(handle, transfer.url, "https", detail);
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L); // "//wp-json/..." as written
    // A redirect comes back as its own status instead of being followed.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
    // POST uses curl's standard POST, and any other method goes through CUSTOMREQUEST with a body
    // only when one is given. POSTFIELDS is not copied by curl, and transfer outlives the request.
    if (transfer.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, transfer.body.constData());
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, transfer.method.constData());
        if (!transfer.body.isEmpty()) {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(transfer.body.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, transfer.body.constData());
        }
    }
    // The multi interface, not curl_easy_perform, lets the loop check the timer and the quit flag
    // between steps.
    curl_multi_add_handle(multi.get(), handle);

    // The time-out counts from the last byte that moved, like Qt's transfer time-out.
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastActivity = Clock::now();
    // -1 differs from any byte count, so the first pass always starts the inactivity timer.
    curl_off_t lastMoved = -1;
    int running = 1;
    std::optional<Outcome> stopped;
    while (true) {
        curl_multi_perform(multi.get(), &running);
        if (running == 0)
            break;
        curl_off_t downloaded = 0;
        curl_off_t uploaded = 0;
        curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
        curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        // Any change in bytes sent plus bytes received restarts the timer.
        if (downloaded + uploaded != lastMoved) {
            lastMoved = downloaded + uploaded;
            lastActivity = Clock::now();
        }
        if (Clock::now() - lastActivity >= transfer.inactivityTimeout) {
            stopped = failure(QNetworkReply::TimeoutError, timeoutText(transfer));
            break;
        }
        if (CurlTransfer::quitting()) {
            stopped = failure(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, pollMilliseconds, nullptr);
    }
    CURLcode result = CURLE_OK;
    int queued = 0;
    // Takes this handle's completion result; when the loop broke on timeout or quit, stopped is
    // returned first anyway.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            result = message->data.result;
    // Detached so that the multi and easy handles can each be destroyed on return.
    curl_multi_remove_handle(multi.get(), handle);
    if (stopped)
        return *stopped;
    // Checked before result, because the write error curl reports for an oversized answer would
    // otherwise read as an unknown network failure.
    if (received.tooLarge)
        return failure(QNetworkReply::ProtocolFailure, QStringLiteral("The answer is too large"));
    if (result != CURLE_OK)
        return failureOf(result, detail, transfer);
    long status = 0;
    // Any status, 4xx and 5xx included, is an answer; judging it is left to the caller.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    Outcome outcome;
    outcome.answer = Answer{static_cast<int>(status), std::move(received.body)};
    return outcome;
}

} // namespace

QCoro::Task<Answer> send(QUrl origin, QByteArray method, QByteArray target,
                         QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                         std::chrono::milliseconds inactivityTimeout) {
    Transfer transfer;
    transfer.url =
        origin
            .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
            .toEncoded() +
        target;
    transfer.method = method;
    for (const auto& [name, value] : headers)
        transfer.headerLines.append(name + ": " + value);
    transfer.headerLines.append("Expect:"); // no 100-continue round trip
    transfer.body = body;
    transfer.host = origin.host();
    transfer.inactivityTimeout = inactivityTimeout;

    // Bound to locals before awaiting (g++ 12 mishandles temporaries in co_await).
    QFuture<Outcome> running =
        CurlTransfer::run([transfer = std::move(transfer)] { return perform(transfer); });
    const Outcome outcome = co_await running;
    // The failure's code and text reach the caller as a NetworkFailure thrown on the awaiting
    // side.
    if (outcome.failure)
        throw NetworkFailure(*outcome.failure, outcome.failureText);
    co_return outcome.answer;
}

} // namespace HttpsExchange
