#pragma once

#include "loopback_listener.h"
#include "test_support.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellmoor::host_api::testing {

// A small HTTPS/1.1 server on a loopback port of its own, for the cloud
// providers' clients: a certificate for 127.0.0.1 made up at start (its PEM
// file is the certificate authority the client is told to trust), each
// request answered by the handler registered for its target (path and
// query), and every request head recorded. A handler that answers nothing
// holds the connection until the server stops, like a provider that hangs.
class TlsFixtureServer {
public:
    struct Request {
        std::string target;
        std::string head;
    };
    using Handler = std::function<std::optional<std::string>(const Request&)>;

    TlsFixtureServer()
        : m_listener([this](int fd) { serve(fd); })
    {
        // A client that gives up mid-answer (a body over its limit) closes
        // while the server still writes; that must not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        make_certificate();
    }

    TlsFixtureServer(const TlsFixtureServer&) = delete;
    TlsFixtureServer& operator=(const TlsFixtureServer&) = delete;

    void on(const std::string& target, Handler h)
    {
        std::lock_guard lock(m_mutex);
        m_handlers[target] = std::move(h);
    }
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(m_listener.port()); }
    std::string ca_file() const { return (m_dir / "ca.pem").string(); }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    static std::string reply(int status, const std::string& body, const std::string& extra_headers = {})
    {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
    }

private:
    void make_certificate()
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] : { std::pair { NID_subject_alt_name, "IP:127.0.0.1" }, std::pair { NID_basic_constraints, "critical,CA:TRUE" } }) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, key, EVP_sha256());

        FILE* out = std::fopen(ca_file().c_str(), "w");
        PEM_write_X509(out, cert);
        std::fclose(out);

        m_ctx.reset(SSL_CTX_new(TLS_server_method()));
        if (!m_ctx || SSL_CTX_use_certificate(m_ctx.get(), cert) != 1 || SSL_CTX_use_PrivateKey(m_ctx.get(), key) != 1)
            throw std::runtime_error("cannot set up the TLS fixture");
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    void serve(int fd)
    {
        SSL* ssl = SSL_new(m_ctx.get());
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            auto first = head.find(' ');
            auto second = head.find(' ', first == std::string::npos ? 0 : first + 1);
            Request r { first == std::string::npos ? "" : head.substr(first + 1, second - first - 1), head };
            Handler handler;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(r);
                if (auto h = m_handlers.find(r.target); h != m_handlers.end())
                    handler = h->second;
            }
            std::optional<std::string> answer = handler ? handler(r) : std::optional<std::string>(reply(404, R"({"id":"not_found"})"));
            if (answer) {
                SSL_write(ssl, answer->data(), static_cast<int>(answer->size()));
                SSL_shutdown(ssl);
            } else {
                m_listener.hold();
            }
        }
        SSL_free(ssl);
    }

    struct ContextDeleter {
        void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
    };

    TempDir m_dir;
    std::unique_ptr<SSL_CTX, ContextDeleter> m_ctx;
    mutable std::mutex m_mutex; // guards the fields below
    std::vector<Request> m_requests;
    std::map<std::string, Handler> m_handlers;
    LoopbackListener m_listener;
};

}
