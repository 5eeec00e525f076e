/*
 * Runs one libcurl GET on a worker thread and streams the body of a 200 answer into the caller's
 * file descriptor. fetch hands run to CurlTransfer::run and awaits its future. run sets up the
 * handle and points both callbacks at one Transfer on its stack, so they share its counters and
 * flags while curl_easy_perform runs. onBody writes and enforces the byte limit, onProgress
 * publishes the total and stops on cancel or quit, and run turns the Transfer and curl's code into
 * a Result.
 */
#include "http_download.h"

#include "utils/curl_transfer.h"

#include <qcoro/qcorofuture.h>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace HttpDownload {
namespace {

// Reached by both callbacks through the data pointers set in run; only progress is read outside
// the worker, which is why its members are atomics.
struct Transfer {
    CURL* curl = nullptr;
    int fd = -1;
    std::shared_ptr<Progress> progress;
    qint64 limit = 0;
    qint64 written = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    QString writeError;
};

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    long status = 0;
    // Asked on every chunk, so the code of the current answer decides: the body of a redirect is
    // skipped and the final 200 body is written.
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return length; // an error answer is not a document
    // A chunk that would cross the limit is dropped whole: limit 1000, written 900, chunk 200
    // gives 1100 > 1000, nothing of it is written, and curl stops with a write error.
    if (transfer->written + qint64(length) > transfer->limit) {
        transfer->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes at done until the whole chunk is
    // out; EINTR retries the same span.
    while (done < length) {
        const ssize_t n = ::write(transfer->fd, data + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            transfer->writeFailed = true;
            transfer->writeError = QString::fromLocal8Bit(std::strerror(errno));
            return CURL_WRITEFUNC_ERROR;
        }
        done += size_t(n);
    }
    transfer->written += qint64(length);
    // Published after the whole chunk is in the file, so received never counts bytes that are not
    // there.
    transfer->progress->received.store(transfer->written);
    return length;
}

// Any non-zero return makes curl abort the transfer, which run then reports as incomplete with
// curl's text.
int onProgress(void* context, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    // curl passes 0 while the length is unknown, so total keeps -1 until a positive length
    // arrives.
    if (total > 0)
        transfer->progress->total.store(qint64(total));
    // A running transfer must not hold the application open at exit.
    return transfer->progress->cancelled.load() || CurlTransfer::quitting() ? 1 : 0;
}

Result run(const QByteArray& address, int fd, std::shared_ptr<Progress> progress, int inactivitySeconds,
           qint64 maxBodyBytes) {
    Result result;
    // Handed to configure; when it stays empty, the message comes from curl_easy_strerror below.
    char errorText[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.fd = fd;
    transfer.progress = progress;
    transfer.limit = maxBodyBytes;
    const CurlTransfer::EasyHandle easy(curl_easy_init());
    transfer.curl = easy.get();
    if (!transfer.curl) {
        result.error = QStringLiteral("the HTTP client could not be set up");
        return result;
    }
    CURL* curl = transfer.curl;
    CurlTransfer::configure(curl, address, "http,https", errorText);
    // A plain http address given by the shop itself stays allowed; an https
    // one never falls back to http through a redirect.
    const bool secure = address.left(8).toLower() == "https://";
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    // An announced length past the limit is refused before any byte is written.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Under 1 byte per second for inactivitySeconds ends with CURLE_OPERATION_TIMEDOUT, the case
    // reported as timedOut.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(inactivitySeconds));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(inactivitySeconds));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    // Read even after a failure: 0 when no answer came, otherwise the last answer's code.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    result.written = transfer.written;
    result.complete = code == CURLE_OK;
    result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    result.writeFailed = transfer.writeFailed;
    result.tooLarge = transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
    // The file system's text wins, as curl's would only say that the callback failed.
    if (transfer.writeFailed)
        result.error = transfer.writeError;
    else if (code != CURLE_OK)
        result.error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    return result;
}

} // namespace

QCoro::Task<Result> fetch(QByteArray address, int fileDescriptor, std::shared_ptr<Progress> progress,
                          int inactivitySeconds, qint64 maxBodyBytes) {
    // The lambda captures everything by value, so the worker does not reach into this coroutine's
    // frame; the descriptor is never closed here.
    QFuture<Result> running = CurlTransfer::run(
        [address = std::move(address), fileDescriptor, progress = std::move(progress), inactivitySeconds,
         maxBodyBytes] { return run(address, fileDescriptor, progress, inactivitySeconds, maxBodyBytes); });
    co_await running;
    co_return running.result();
}

} // namespace HttpDownload
