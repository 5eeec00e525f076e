// tavrel-sandbox: a local HTTPS shop that speaks the shop's web service for
// the demo and the tests.
//
//   tavrel-sandbox [--seed FILE] [--port N] [--state-dir DIR]
//                  [--ca-cert FILE --ca-key FILE] [--env-file FILE]
//
// It makes a fresh certificate authority (or uses the given one), binds
// 127.0.0.1 on the port (0 or none: a free one), prints its origin and the CA
// file's path, and serves until SIGINT or SIGTERM.
#include "certificates.h"
#include "sandbox_server.h"
#include "seed.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <pthread.h>

namespace {

void usage() {
    std::cerr << "usage: tavrel-sandbox [--seed FILE] [--port N] [--state-dir DIR] "
                 "[--ca-cert FILE --ca-key FILE] [--env-file FILE]\n";
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name.rfind("--", 0) != 0 || i + 1 >= argc) {
            usage();
            return name == "--help" ? 0 : 2;
        }
        options[name.substr(2)] = argv[++i];
    }
    try {
        // Every thread started from here on leaves these signals to sigwait below.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        std::signal(SIGPIPE, SIG_IGN);

        const std::filesystem::path seedPath =
            options.count("seed") ? options["seed"] : std::string(TAVREL_SANDBOX_DEFAULT_SEED);
        Seed seed = loadSeed(seedPath);

        std::filesystem::path stateDir;
        if (options.count("state-dir")) {
            stateDir = options["state-dir"];
            std::filesystem::create_directories(stateDir);
        } else {
            std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-sandbox.XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a state folder");
            stateDir = pattern;
        }
        std::filesystem::permissions(stateDir, std::filesystem::perms::owner_all);

        KeyAndCertificate authority;
        std::filesystem::path caFile = stateDir / "ca.pem";
        if (options.count("ca-cert") && options.count("ca-key")) {
            authority = {readPrivateKey(options["ca-key"]), readCertificate(options["ca-cert"])};
            caFile = options["ca-cert"];
        } else {
            authority = makeAuthority("Tavrel sandbox CA");
            writeCertificate(caFile, authority.certificate.get());
        }

        // The demo prints the seed's accounts: samples, not secrets.
        std::string sampleAccounts;
        for (const SeedAccount& account : seed.accounts) {
            const size_t owned = account.documentIds ? account.documentIds->size() : seed.documents.size();
            sampleAccounts += "Sample account: " + account.email + " / " + account.password + " (" +
                              std::to_string(owned) + (owned == 1 ? " document)\n" : " documents)\n");
        }
        const std::string controlKey = randomHex(16);
        Sandbox sandbox(std::move(seed), stateDir, std::move(authority), controlKey);
        const int port = options.count("port") ? std::stoi(options["port"]) : 0;
        const std::string origin = sandbox.startInstance(port, true);

        if (options.count("env-file")) {
            const std::string temporary = options["env-file"] + ".part";
            {
                std::ofstream env(temporary);
                std::filesystem::permissions(temporary, std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write);
                env << "TAVREL_SANDBOX_ORIGIN=" << origin << "\n"
                    << "TAVREL_SANDBOX_CA=" << caFile.string() << "\n"
                    << "TAVREL_SANDBOX_CONTROL_KEY=" << controlKey << "\n";
            }
            std::filesystem::rename(temporary, options["env-file"]);
        }
        std::cout << "Sandbox shop at " << origin << "\n"
                  << "CA certificate: " << caFile.string() << "\n"
                  << sampleAccounts << std::flush;

        int received = 0;
        sigwait(&signals, &received);
        sandbox.stopAll();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "tavrel-sandbox: " << error.what() << "\n";
        return 1;
    }
}
