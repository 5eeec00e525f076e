#include "sandbox_server.h"

#include "sample_documents.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>

namespace {

std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

void send(httplib::Response& response, const Answer& answer) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers)
        response.set_header(name, value);
    response.set_content(answer.body, answer.contentType.c_str());
}

void sendJson(httplib::Response& response, int status, const nlohmann::json& body) {
    send(response, {status, body.dump(), "application/json", {}});
}

// Closes the connection a request came on, so that the client gets no answer
// at all. httplib does not hand out the socket: find it by its address pair.
void dropConnection(const httplib::Request& request, int localPort) {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return;
    while (dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2)
            continue;
        sockaddr_in local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
            local.sin_family != AF_INET)
            continue;
        if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == request.remote_port) {
            ::shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    closedir(folder);
}

std::string pathOf(const std::string& target) {
    return target.substr(0, target.find('?'));
}

} // namespace

ShopInstance::ShopInstance(Sandbox& sandbox, const KeyAndCertificate& serverCertificate, int port)
    : m_sandbox(sandbox), m_server(std::make_unique<httplib::SSLServer>(serverCertificate.certificate.get(),
                                                                        serverCertificate.key.get())) {
    if (!m_server->is_valid())
        throw std::runtime_error("the TLS server could not be set up");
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
    if (port == 0)
        m_port = m_server->bind_to_any_port("127.0.0.1");
    else
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_port <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    m_origin = "https://127.0.0.1:" + std::to_string(m_port);
    m_shop = std::make_unique<Shop>(sandbox.seed(), sandbox.documents(), m_origin);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

ShopInstance::~ShopInstance() {
    stop();
}

void ShopInstance::stop() {
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void ShopInstance::record(const httplib::Request& request) {
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : request.headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            headers.push_back({name, value});
    std::lock_guard lock(m_mutex);
    m_journal.push_back({{"sequence", ++m_sequence},
                         {"method", request.method},
                         {"target", request.target},
                         {"headers", headers},
                         {"body_base64", base64(request.body)}});
}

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
        return m_shop->download(path.substr(10));
    }
    if (method == "GET" && path.rfind("/covers/", 0) == 0 && path.size() > 12 &&
        path.compare(path.size() - 4, 4, ".png") == 0) {
        endpoint = "cover";
        return m_shop->cover(percentDecode(path.substr(8, path.size() - 12)).value_or(""));
    }
    endpoint = "other";
    return {404,
            R"({"code":"rest_no_route","message":"No route was found matching the URL and request method"})",
            "application/json",
            {}};
}

void ShopInstance::handle(const httplib::Request& request, httplib::Response& response) {
    const std::string path = pathOf(request.target);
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
    record(request);
    std::string endpoint;
    Answer answer = route(request, path, endpoint);
    if (const auto fault = takeFault(endpoint)) {
        if (fault->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        if (fault->drop) {
            dropConnection(request, m_port);
            return;
        }
        if (fault->status != 0)
            answer = {fault->status,
                      fault->body.value_or(nlohmann::json{{"code", "injected"}, {"message", "Injected fault"}}.dump()),
                      "application/json",
                      {}};
    }
    send(response, answer);
}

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
    if (path.rfind("/faults/", 0) == 0 && method == "PUT") {
        Fault fault;
        fault.status = body.value("status", 0);
        fault.delayMs = body.value("delay_ms", 0);
        fault.drop = body.value("drop", false);
        fault.remaining = body.value("times", -1);
        if (body.contains("body") && body.at("body").is_string())
            fault.body = body.at("body").get<std::string>();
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
    if (path == "/action-logs" && method == "GET")
        return sendJson(response, 200, {{"entries", m_shop->actionLogs()}});
    if (path == "/reset" && method == "POST") {
        m_shop->reset();
        std::lock_guard lock(m_mutex);
        m_faults.clear();
        m_journal = nlohmann::json::array();
        return sendJson(response, 200, {{"status", "reset"}});
    }
    if (path == "/instances" && method == "POST") {
        const std::string origin = m_sandbox.startInstance(0, body.value("trusted", true));
        return sendJson(response, 201, {{"origin", origin}});
    }
    sendJson(response, 404, {{"code", "no_control_route"}, {"message", "Unknown control request"}});
}

Sandbox::Sandbox(Seed seed, std::filesystem::path stateDir, KeyAndCertificate authority,
                 std::string controlKey)
    : m_seed(std::move(seed)), m_stateDir(std::move(stateDir)), m_authority(std::move(authority)),
      m_controlKey(std::move(controlKey)) {
    const std::filesystem::path folder = m_stateDir / "documents";
    std::filesystem::create_directories(folder);
    int index = 0;
    for (const SeedDocument& document : m_seed.documents) {
        PreparedDocument prepared;
        prepared.pdfPath = writeSamplePdf(document, folder);
        prepared.size = std::filesystem::file_size(prepared.pdfPath);
        prepared.cover = coverPng(index++);
        m_documents.push_back(prepared);
    }
}

Sandbox::~Sandbox() {
    stopAll();
}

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

void Sandbox::stopAll() {
    std::lock_guard lock(m_mutex);
    for (auto& instance : m_instances)
        instance->stop();
    m_instances.clear();
}
