#include "sandbox_server.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>

namespace {

// Encodes bytes as standard base64 through OpenSSL. The buffer holds 4 bytes per started 3-byte
// group plus one for the NUL that EVP_EncodeBlock appends; e.g. 5 bytes give 4*((5+2)/3)+1 = 9,
// the returned length 8 leaves out the NUL, and the resize drops it.
std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

void sendJson(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// The body of an answer read piece by piece: its text, or its file from disk
// (a download is never held whole in memory).
class BodySource {
public:
    // Largest slice handed to the sink in one write, and the chunk length used for chunked file
    // answers.
    static constexpr size_t piece = 64 * 1024;

    // A file answer takes its length from answer.file->size rather than measuring the file; a text
    // answer copies the body.
    explicit BodySource(const Answer& answer) : m_isFile(answer.file.has_value()) {
        if (m_isFile) {
            m_file.open(answer.file->path, std::ios::binary);
            m_size = answer.file->size;
        } else {
            m_body = answer.body;
            m_size = m_body.size();
        }
    }
    size_t size() const { return m_size; }
    // Writes at most one piece from the offset; false when nothing could be sent.
    bool write(size_t offset, size_t length, httplib::DataSink& sink) {
        // Clamps to the caller's request, to one piece and to what remains after offset; the
        // callers here only pass an offset below the size, so the subtraction cannot wrap.
        length = std::min({length, piece, m_size - offset});
        if (!m_isFile)
            return sink.write(m_body.data() + offset, length);
        m_buffer.resize(length);
        // Clears the eof and fail flags left by an earlier short read, so the seek and read can
        // work again.
        m_file.clear();
        m_file.seekg(static_cast<std::streamoff>(offset));
        m_file.read(m_buffer.data(), static_cast<std::streamsize>(length));
        // A short read, from a file shorter than its announced size or one that could not be
        // opened, stops the answer instead of sending fewer bytes than promised.
        if (m_file.gcount() != static_cast<std::streamsize>(length))
            return false;
        return sink.write(m_buffer.data(), length);
    }

private:
    bool m_isFile;
    std::string m_body;
    std::ifstream m_file;
    std::vector<char> m_buffer;
    size_t m_size = 0;
};

// Chunked answers come in pieces with short pauses between the first few,
// as from a PHP shop that flushes while it works.
constexpr auto piecePause = std::chrono::milliseconds(25);
// The pause falls before pieces 1, 2 and 3 (counting from 0), so a text answer, split into four,
// goes out with three pauses.
constexpr size_t pausedPieces = 4;

// Closes the connection a request came on, so that the client gets no answer
// at all. httplib does not hand out the socket: find it by its address pair.
void dropConnection(const httplib::Request& request, int localPort) {
    // Walks this process's open descriptors; entry names are descriptor numbers, and "." and ".."
    // parse as 0 and are skipped along with 0 to 2.
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return;
    while (dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2)
            continue;
        sockaddr_in local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        // Non-sockets and unconnected sockets fail one of the two calls; only IPv4 sockets go on.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
            local.sin_family != AF_INET)
            continue;
        // The peer address is not compared: the server's port and the client's port pick the
        // connection. shutdown ends both directions while leaving the descriptor to httplib.
        if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == request.remote_port) {
            ::shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    closedir(folder);
}

// Cuts off the query string; the path is not percent-decoded here, so the routes match its raw
// form.
std::string pathOf(const std::string& target) {
    return target.substr(0, target.find('?'));
}

} // namespace

// Builds the TLS server from the given key and certificate, sends every method and path to handle,
// binds, and only then creates the Shop, which needs the origin with the real port. Listening runs
// on m_thread, so the constructor returns once the port is bound.
ShopInstance::ShopInstance(Sandbox& sandbox, const KeyAndCertificate& serverCertificate, int port)
    : m_sandbox(sandbox), m_server(std::make_unique<httplib::SSLServer>(serverCertificate.certificate.get(),
                                                                        serverCertificate.key.get())) {
    if (!m_server->is_valid())
        throw std::runtime_error("the TLS server could not be set up");
    // Sixteen workers let requests held by delay faults or chunk pauses run alongside others.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    m_server->set_keep_alive_max_count(1000);
    m_server->set_payload_max_length(8 * 1024 * 1024);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Patch(".*", handler);
    // Port 0 asks for any free port and keeps the one chosen; a fixed port that cannot be bound
    // becomes -1 and throws below.
    if (port == 0)
        m_port = m_server->bind_to_any_port("127.0.0.1");
    else
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_port <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    m_origin = "https://127.0.0.1:" + std::to_string(m_port);
    m_shop = std::make_unique<Shop>(sandbox.seed(), sandbox.files(), m_origin);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

ShopInstance::~ShopInstance() {
    stop();
}

// A second call finds the thread no longer joinable and only stops the server again.
void ShopInstance::stop() {
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void ShopInstance::record(const httplib::Request& request) {
    // Leaves out the connection details that httplib adds as headers, so entries hold only what
    // the client sent.
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : request.headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            headers.push_back({name, value});
    // Sequence numbers are taken under the lock, so they follow journal order and start at 1;
    // clearing the journal does not restart them.
    std::lock_guard lock(m_mutex);
    m_journal.push_back({{"sequence", ++m_sequence},
                         {"method", request.method},
                         {"target", request.target},
                         {"headers", headers},
                         {"body_base64", base64(request.body)}});
}

// Returns a copy of the endpoint's fault and uses up one count: with times 2 the first call leaves
// 1, the second reaches 0 and erases it; -1 or 0 is never counted down, so the fault stays until
// cleared.
std::optional<Fault> ShopInstance::takeFault(const std::string& endpoint) {
    std::lock_guard lock(m_mutex);
    const auto found = m_faults.find(endpoint);
    if (found == m_faults.end())
        return std::nullopt;
    Fault fault = found->second;
    if (found->second.remaining > 0 && --found->second.remaining == 0)
        m_faults.erase(found);
    return fault;
}

// Maps method and path to a Shop call and reports the endpoint name that faults are keyed by;
// several routes share the name cover. Anything unmatched gets a REST route-miss 404.
Answer ShopInstance::route(const httplib::Request& request, const std::string& path, std::string& endpoint) {
    const std::string& method = request.method;
    const std::string authorization = request.get_header_value("Authorization");
    const std::string documentsPrefix = "/wp-json/api/documents/";
    if (method == "POST" && path == "//wp-json/api/login") {
        endpoint = "login";
        return m_shop->login(request.body);
    }
    if (method == "POST" && path == "/wp-json/api/token/refresh") {
        endpoint = "refresh";
        return m_shop->refresh(request.body);
    }
    if (method == "GET" && path == "/wp-json/api/documents") {
        endpoint = "documents";
        return m_shop->documents(authorization);
    }
    // Matches /wp-json/api/documents/ID with a non-empty ID and no further slash; the ID is
    // percent-decoded and one that cannot be decoded gets 400.
    if (method == "GET" && path.rfind(documentsPrefix, 0) == 0 &&
        path.find('/', documentsPrefix.size()) == std::string::npos && path.size() > documentsPrefix.size()) {
        endpoint = "document";
        const auto id = percentDecode(path.substr(documentsPrefix.size()));
        if (!id)
            return {
                400, R"({"code":"bad_request","message":"Bad percent-encoding"})", "application/json", {}};
        return m_shop->details(authorization, *id);
    }
    if (method == "POST" && path == "/wp-json/api/logs") {
        endpoint = "logs";
        return m_shop->logAction(authorization, request.body);
    }
    if (method == "GET" && path.rfind("/download/", 0) == 0) {
        endpoint = "download";
        // A file name may follow the key: /download/KEY/Any Name.pdf
        const std::string rest = path.substr(10);
        return m_shop->download(rest.substr(0, rest.find('/')), request.get_param_value("Expires"),
                                request.get_param_value("Signature"));
    }
    // 18 is the length of /covers/generated/ and 22 adds .png; e.g. /covers/generated/7-2.png
    // passes 7-2. This test must come before the plain /covers/ one, which would also match.
    if (method == "GET" && path.rfind("/covers/generated/", 0) == 0 && path.size() > 22 &&
        path.compare(path.size() - 4, 4, ".png") == 0) {
        endpoint = "cover";
        return m_shop->generatedCover(path.substr(18, path.size() - 22), request.get_param_value("validator"),
                                      request.get_param_value("bytes"),
                                      request.get_header_value("If-None-Match"),
                                      request.get_header_value("If-Modified-Since"));
    }
    if (method == "GET" && path.rfind("/covers/", 0) == 0 && path.size() > 12 &&
        path.compare(path.size() - 4, 4, ".png") == 0) {
        endpoint = "cover";
        // 8 strips /covers/ and 12 adds .png; a name that cannot be decoded becomes empty rather
        // than an error.
        return m_shop->cover(percentDecode(path.substr(8, path.size() - 12)).value_or(""));
    }
    if (method == "GET" && path == "/redirect") {
        endpoint = "redirect"; // sends the client on to the address in "to"
        return {302, {}, "text/plain", {{"Location", request.get_param_value("to")}}, std::nullopt};
    }
    if (method == "GET" && path == "/media/not-an-image.png") {
        endpoint = "cover"; // a cover address whose bytes are no image
        return {200, "This is not a PNG image.\n", "image/png", {}, std::nullopt};
    }
    endpoint = "other";
    return {404,
            R"({"code":"rest_no_route","message":"No route was found matching the URL and request method"})",
            "application/json",
            {}};
}

void ShopInstance::handle(const httplib::Request& request, httplib::Response& response) {
    const std::string path = pathOf(request.target);
    // Control requests are answered here and never journaled or faulted; substr(10) keeps the
    // slash, so /__control/journal becomes /journal.
    if (path.rfind("/__control/", 0) == 0) {
        if (request.get_header_value("X-Sandbox-Control-Key") != m_sandbox.controlKey())
            return sendJson(response, 403, {{"code", "forbidden"}, {"message", "Wrong control key"}});
        try {
            handleControl(request, response, path.substr(10));
        } catch (const std::exception& error) {
            sendJson(response, 400, {{"code", "bad_request"}, {"message", error.what()}});
        }
        return;
    }
    // Every other request is journaled before routing, even one that then fails or is dropped.
    record(request);
    std::string endpoint;
    Answer answer;
    try {
        answer = route(request, path, endpoint);
    } catch (const std::exception& failure) {
        std::cerr << "tavrel-sandbox: " << request.method << " " << path << ": " << failure.what()
                  << std::endl;
        // A Shop exception becomes a plain 500 that the endpoint's fault can still change.
        answer = {500, nlohmann::json{{"code", "internal"}, {"message", "Internal error"}}.dump()};
    }
    // The fault is taken after routing because route names the endpoint, so the Shop call and its
    // side effects happen even when the answer is replaced or dropped.
    const std::optional<Fault> fault = takeFault(endpoint);
    if (fault) {
        if (fault->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        // The response is left unset; the client sees the connection end.
        if (fault->drop) {
            dropConnection(request, m_port);
            return;
        }
        // An injected status replaces the whole answer, headers included, while a truncation or
        // absurd chunk in the same fault still applies to the new body.
        if (fault->status != 0)
            answer = {fault->status,
                      fault->body.value_or(
                          nlohmann::json{{"code", "injected"}, {"message", "Injected fault"}}.dump()),
                      "application/json",
                      {}};
    }
    send(response, answer, fault);
}

// Picks one of five ways to send: whole body, empty body, absurd chunk, chunked pieces, or a
// stream with a known length that may be cut short. 204 and 304 are never chunked.
void ShopInstance::send(httplib::Response& response, const Answer& answer,
                        const std::optional<Fault>& fault) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers)
        response.set_header(name, value);
    const bool chunked = m_chunked && answer.status != 204 && answer.status != 304;
    const std::string contentType = chunked && answer.contentType == "application/json"
                                        ? "application/json; charset=UTF-8"
                                        : answer.contentType;
    const long long limit = fault ? fault->truncateAfterBytes : -1;
    // The plain path is taken only when there is no file, no truncation, no chunking and no absurd
    // chunk.
    if (!answer.file && limit < 0 && !chunked && !(fault && fault->absurdChunk)) {
        response.set_content(answer.body, contentType);
        return;
    }
    auto source = std::make_shared<BodySource>(answer);
    const size_t total = source->size();
    // The cut only shortens: truncate_after_bytes 100 on a 40-byte body sends all 40.
    const size_t sendable = limit >= 0 ? std::min(total, static_cast<size_t>(limit)) : total;
    if (total == 0 && !chunked && !(fault && fault->absurdChunk)) {
        response.set_content(std::string(), contentType); // nothing to cut off
        return;
    }

    // The body follows the chunk-size line in one write, which BodySource caps at one piece, so at
    // most 64 KiB of it goes out.
    if (fault && fault->absurdChunk) {
        // httplib writes no framing of its own here: the chunk line is ours.
        response.set_header("Transfer-Encoding", "chunked");
        response.set_content_provider(contentType, [source, total](size_t, httplib::DataSink& sink) {
            const std::string line = "7fffffffffffffff\r\n";
            sink.write(line.data(), line.size());
            if (total > 0)
                source->write(0, total, sink);
            return false; // the connection closes: the chunk never ends
        });
        return;
    }
    if (chunked) {
        // File answers go in 64 KiB pieces; text is split in four, e.g. 10 bytes give pieces of 3,
        // 3, 3 and 1.
        const size_t pieceLength =
            answer.file ? BodySource::piece : std::max<size_t>(1, (total + pausedPieces - 1) / pausedPieces);
        response.set_chunked_content_provider(
            contentType, [source, total, sendable, pieceLength](size_t offset, httplib::DataSink& sink) {
                if (offset >= sendable) {
                    if (sendable < total)
                        return false; // cut off: no last chunk, the connection closes
                    sink.done();
                    return true;
                }
                // offset / pieceLength is the index of the piece about to go out.
                if (offset > 0 && offset / pieceLength < pausedPieces)
                    std::this_thread::sleep_for(piecePause);
                return source->write(offset, std::min(pieceLength, sendable - offset), sink);
            });
        return;
    }
    // The full total is announced as the length even when sendable is smaller, so a truncated
    // answer ends short of what it declared.
    response.set_content_provider(total, contentType,
                                  [source, sendable](size_t offset, size_t length, httplib::DataSink& sink) {
                                      if (offset >= sendable)
                                          return false; // cut off after its length was announced
                                      return source->write(offset, std::min(length, sendable - offset), sink);
                                  });
}

// The body is parsed for every control request, so malformed JSON gets a 400 through handle's
// catch even on routes that ignore it; at() on a missing or mistyped field fails the same way.
void ShopInstance::handleControl(const httplib::Request& request, httplib::Response& response,
                                 const std::string& path) {
    const std::string& method = request.method;
    const nlohmann::json body =
        request.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(request.body);
    if (path == "/journal" && method == "GET") {
        std::lock_guard lock(m_mutex);
        return sendJson(response, 200, {{"entries", m_journal}});
    }
    if (path == "/journal" && method == "DELETE") {
        std::lock_guard lock(m_mutex);
        m_journal = nlohmann::json::array();
        return sendJson(response, 200, {{"status", "cleared"}});
    }
    // The endpoint name follows /faults/; e.g. PUT /faults/download with status 503 and times 1
    // makes the next download answer 503 once. A new fault replaces the endpoint's earlier one.
    if (path.rfind("/faults/", 0) == 0 && method == "PUT") {
        Fault fault;
        fault.status = body.value("status", 0);
        fault.delayMs = body.value("delay_ms", 0);
        fault.drop = body.value("drop", false);
        fault.remaining = body.value("times", -1);
        if (body.contains("body") && body.at("body").is_string())
            fault.body = body.at("body").get<std::string>();
        fault.truncateAfterBytes = body.value("truncate_after_bytes", -1LL);
        fault.absurdChunk = body.value("absurd_chunk", false);
        std::lock_guard lock(m_mutex);
        m_faults[path.substr(8)] = fault;
        return sendJson(response, 200, {{"status", "set"}});
    }
    if (path == "/faults" && method == "DELETE") {
        std::lock_guard lock(m_mutex);
        m_faults.clear();
        return sendJson(response, 200, {{"status", "cleared"}});
    }
    if (path == "/versions" && method == "PUT") {
        // Fields left out are passed on as JSON null.
        m_shop->setVersions(body.value("latest", nlohmann::json()), body.value("minimum", nlohmann::json()));
        return sendJson(response, 200, {{"status", "set"}});
    }
    if (path == "/access-token-lifetime" && method == "PUT") {
        m_shop->setAccessTokenLifetime(std::chrono::seconds(body.at("seconds").get<int>()));
        return sendJson(response, 200, {{"status", "set"}});
    }
    if (path == "/expire-access-tokens" && method == "POST") {
        m_shop->expireAccessTokens();
        return sendJson(response, 200, {{"status", "expired"}});
    }
    if (path == "/chunked" && method == "PUT") {
        m_chunked = body.at("enabled").get<bool>();
        return sendJson(response, 200, {{"status", "set"}});
    }
    if (path == "/publish" && method == "POST") {
        m_shop->publishNewVersion(body.at("document_id").get<std::string>(),
                                  body.at("updated_at").get<std::string>());
        return sendJson(response, 200, {{"status", "published"}});
    }
    if (path == "/generated-covers" && method == "POST") {
        m_shop->changeGeneratedCovers();
        return sendJson(response, 200, {{"status", "changed"}});
    }
    if (path == "/action-logs" && method == "GET")
        return sendJson(response, 200, {{"entries", m_shop->actionLogs()}});
    // Resets the Shop and this instance's faults and journal; the sequence counter and the chunked
    // setting are kept.
    if (path == "/reset" && method == "POST") {
        m_shop->reset();
        std::lock_guard lock(m_mutex);
        m_faults.clear();
        m_journal = nlohmann::json::array();
        return sendJson(response, 200, {{"status", "reset"}});
    }
    if (path == "/instances" && method == "POST") {
        // Starts another instance on a free port; trusted defaults to true, and false gives it a
        // certificate from a throwaway authority.
        const std::string origin = m_sandbox.startInstance(0, body.value("trusted", true));
        return sendJson(response, 201, {{"origin", origin}});
    }
    sendJson(response, 404, {{"code", "no_control_route"}, {"message", "Unknown control request"}});
}

Sandbox::Sandbox(Seed seed, std::filesystem::path stateDir, KeyAndCertificate authority,
                 std::string controlKey)
    : m_seed(std::move(seed)), m_stateDir(std::move(stateDir)), m_authority(std::move(authority)),
      m_controlKey(std::move(controlKey)) {
    // The document files live under stateDir/documents and are shared by every instance.
    m_files = std::make_unique<DocumentFiles>(m_seed, m_stateDir / "documents");
}

Sandbox::~Sandbox() {
    stopAll();
}

// Each instance gets a fresh server certificate and is already listening when stored; only the
// append to the list is under the lock.
std::string Sandbox::startInstance(int port, bool trusted) {
    KeyAndCertificate certificate;
    if (trusted) {
        certificate = makeServerCertificate(m_authority);
    } else {
        const KeyAndCertificate stranger = makeAuthority("Untrusted sandbox CA");
        certificate = makeServerCertificate(stranger);
    }
    auto instance = std::make_unique<ShopInstance>(*this, certificate, port);
    const std::string origin = instance->origin();
    std::lock_guard lock(m_mutex);
    m_instances.push_back(std::move(instance));
    return origin;
}

// Stops each instance, then destroys it; its destructor calls stop again and finds the thread
// already joined.
void Sandbox::stopAll() {
    std::lock_guard lock(m_mutex);
    for (auto& instance : m_instances)
        instance->stop();
    m_instances.clear();
}
