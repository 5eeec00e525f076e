#pragma once

#include "certificates.h"
#include "document_files.h"
#include "seed.h"
#include "shop.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

class Sandbox;

// What a test asks one endpoint to do instead of (or before) answering.
struct Fault {
    int status = 0;                  // answer with this status instead; 0: answer normally
    int delayMs = 0;                 // wait this long first
    bool drop = false;               // close the connection without an answer
    int remaining = -1;              // how many requests it applies to; -1: until cleared
    std::optional<std::string> body; // with status: this body instead of the standard one
    // The answer goes out with its status, headers and length, then only this
    // many body bytes, and the connection is closed; -1: the whole body.
    long long truncateAfterBytes = -1;
    // The answer is sent chunked with a chunk size near 2^63, then the
    // connection is closed.
    bool absurdChunk = false;
};

// One shop on its own port with its own state, journal and faults.
class ShopInstance {
public:
    ShopInstance(Sandbox& sandbox, const KeyAndCertificate& serverCertificate, int port);
    ~ShopInstance();

    std::string origin() const { return m_origin; }
    void stop();

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void handleControl(const httplib::Request& request, httplib::Response& response, const std::string& path);
    void record(const httplib::Request& request);
    std::optional<Fault> takeFault(const std::string& endpoint);
    void send(httplib::Response& response, const Answer& answer, const std::optional<Fault>& fault);
    Answer route(const httplib::Request& request, const std::string& path, std::string& endpoint);

    Sandbox& m_sandbox;
    std::unique_ptr<httplib::SSLServer> m_server;
    int m_port = 0;
    std::string m_origin;
    std::unique_ptr<Shop> m_shop;
    std::thread m_thread;
    std::mutex m_mutex;
    nlohmann::json m_journal = nlohmann::json::array();
    long m_sequence = 0;
    std::map<std::string, Fault> m_faults;
    // Every answer chunked, in pieces with pauses, as shops behind PHP send them.
    std::atomic<bool> m_chunked{false};
};

// The service: the seed, the prepared documents, the certificate authority and
// every shop instance started so far.
class Sandbox {
public:
    Sandbox(Seed seed, std::filesystem::path stateDir, KeyAndCertificate authority, std::string controlKey);
    ~Sandbox();

    // Starts a fresh shop from the seed. An untrusted one gets its certificate
    // from an authority of its own that nobody trusts.
    std::string startInstance(int port, bool trusted);
    void stopAll();

    const Seed& seed() const { return m_seed; }
    DocumentFiles& files() { return *m_files; }
    const std::string& controlKey() const { return m_controlKey; }

private:
    Seed m_seed;
    std::filesystem::path m_stateDir;
    KeyAndCertificate m_authority;
    std::string m_controlKey;
    std::unique_ptr<DocumentFiles> m_files;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ShopInstance>> m_instances;
};
