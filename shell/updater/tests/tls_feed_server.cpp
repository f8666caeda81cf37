/*
 * Runs a one-thread HTTPS server for the updater tests. The constructor loads the certificate,
 * binds a loopback socket and starts serve() on its own thread, which accepts one connection at a
 * time and passes it to handle(). handle() reads one request head, looks its path up in the table
 * that answer() fills, counts it for requests() under the shared mutex, and writes the answer,
 * whole or cut short. The destructor sets the stop flag and joins the thread before it closes the
 * socket and frees the context.
 */
#include "tls_feed_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace vellmoor::updater::test_support {

TlsFeedServer::TlsFeedServer(const std::filesystem::path& certificate, const std::filesystem::path& key, std::uint16_t port)
{
    // A client that gives up mid-answer (a body over its limit) must not end
    // the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // m_context is set only after both the certificate chain and the key have loaded.
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 || SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the feed's certificate could not be loaded");
    m_context = context;

    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    int reuse = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t length = sizeof address;
    // With port 0 the system picks a port; getsockname reads the real one back into `address`, so
    // port() and url() report it.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the feed could not listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

TlsFeedServer::~TlsFeedServer()
{
    // serve() polls with a 50 ms timeout, so it sees the flag shortly after any connection in hand
    // is done, and join waits for that.
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

void TlsFeedServer::answer(const std::string& path, FeedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers[path] = std::move(answer);
}

int TlsFeedServer::requests(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_requests.find(path);
    return it == m_requests.end() ? 0 : it->second;
}

void TlsFeedServer::serve()
{
    while (!m_stopping) {
        pollfd ready { m_listener, POLLIN, 0 };
        // Timeouts and interrupted polls just go back to check the stop flag.
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        handle(client);
        ::close(client);
    }
}

void TlsFeedServer::handle(int client)
{
    // A five-second receive limit keeps a silent client from blocking this thread, and with it the
    // destructor, indefinitely.
    timeval limit { 5, 0 };
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_context));
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) != 1) {
        // A client that refuses the certificate ends here.
        SSL_free(ssl);
        ERR_clear_error();
        return;
    }
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the head; any request body is not read.
    while (request.find("\r\n\r\n") == std::string::npos) {
        int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    auto start = request.find(' ');
    auto end = request.find(' ', start + 1);
    // Takes the text between the first two spaces: "GET /x HTTP/1.1" gives "/x"; a malformed
    // request line gives an empty path, which is still counted and gets the 404 default.
    std::string path = start == std::string::npos || end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);

    FeedAnswer answer { .status = 404, .body = "not found" };
    {
        std::lock_guard lock(m_mutex);
        ++m_requests[path];
        if (auto it = m_answers.find(path); it != m_answers.end())
            answer = it->second;
    }
    // Content-Length always states the whole body, even when cut_after shortens what actually
    // follows.
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n";
    if (!answer.location.empty())
        head += "Location: " + answer.location + "\r\n";
    head += "\r\n";
    std::string_view body = answer.body;
    if (answer.cut_after < body.size())
        body = body.substr(0, answer.cut_after);
    std::string out = head + std::string(body);
    std::size_t sent = 0;
    while (sent < out.size()) {
        // Writes at most 1 MiB per call and loops over partial writes; a failed write, such as to
        // a client that hung up, just stops sending.
        int wrote = SSL_write(ssl, out.data() + sent, static_cast<int>(std::min<std::size_t>(out.size() - sent, 1 << 20)));
        if (wrote <= 0)
            break;
        sent += static_cast<std::size_t>(wrote);
    }
    // A cut answer skips the TLS close, so the client sees the connection drop before the
    // announced length.
    if (answer.cut_after == std::string::npos)
        SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
}

}
