#pragma once
// A TLS 1.2 server inside the test, on OpenSSL (Python's ssl module cannot ask for a new
// handshake): it answers every request with a body of a given length, a byte per record, and
// when told to, asks the client for a full handshake after each byte and waits for it. Per
// request it reports the body bytes it wrote and the handshakes the client made after the
// first. Needs OpenSSL's ssl library.
#include "bounded_wait.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tralume::test {

class renegotiating_tls_server {
public:
    struct connection_end {
        int body_bytes = 0;      // body bytes written
        int renegotiations = 0;  // handshakes the client completed after the first
    };

    renegotiating_tls_server(const std::string& cert, const std::string& key, int body_bytes)
        : body_bytes_(body_bytes), context_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free) {
        if (!context_ || SSL_CTX_set_max_proto_version(context_.get(), TLS1_2_VERSION) != 1 ||
            SSL_CTX_use_certificate_chain_file(context_.get(), cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_.get(), key.c_str(), SSL_FILETYPE_PEM) != 1)
            return;
        // A read that only carried handshake records returns, so that the server sees a new
        // handshake end without waiting for application data that never comes.
        SSL_CTX_clear_mode(context_.get(), SSL_MODE_AUTO_RETRY);
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = std::to_string(ntohs(address.sin_port));
        thread_ = std::thread([this] { run(); });
    }
    ~renegotiating_tls_server() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            // Wakes the accept and a connection's read or write.
            if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
            if (connection_ >= 0) shutdown(connection_, SHUT_RDWR);
        }
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
    }
    renegotiating_tls_server(const renegotiating_tls_server&) = delete;
    renegotiating_tls_server& operator=(const renegotiating_tls_server&) = delete;

    // Empty when the server could not start.
    const std::string& port() const { return port_; }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + port_ + path; }
    // From now on, a new handshake after every body byte, or none.
    void renegotiate(bool on) {
        std::lock_guard<std::mutex> lock(mutex_);
        renegotiate_ = on;
    }
    // How the connection that asked for `path` ended, once it has; throws wait_timeout when it
    // does not end in time.
    connection_end ended(const std::string& path) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto done = wait_on(changed_, lock, [&] { return ends_.count(path) > 0; }, "the end of " + path);
        if (!done) throw wait_timeout(done.message());
        return ends_[path];
    }

private:
    void run() {
        // A client that hangs up makes a write fail, and raises SIGPIPE on the writing thread:
        // blocked here, it stays pending on this thread alone.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        for (;;) {
            const int connection = accept(listener_, nullptr, nullptr);
            std::unique_lock<std::mutex> lock(mutex_);
            if (connection < 0 || stopping_) {
                if (connection >= 0) close(connection);
                return;
            }
            // Every handshake message goes out at once, not after the client's delayed ack.
            const int on = 1;
            setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            connection_ = connection;
            const bool renegotiate = renegotiate_;
            lock.unlock();
            std::string path = "-";
            const connection_end end = serve(connection, renegotiate, path);
            lock.lock();
            connection_ = -1;
            close(connection);
            ends_[path] = end;
            changed_.notify_all();
        }
    }

    connection_end serve(int connection, bool renegotiate, std::string& path) {
        connection_end end;
        const std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context_.get()), SSL_free);
        if (!tls || SSL_set_fd(tls.get(), connection) != 1 || SSL_accept(tls.get()) != 1) return finish(end);
        std::string request;
        char chunk[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(tls.get(), chunk, sizeof chunk);
            if (n <= 0) return finish(end);
            request.append(chunk, size_t(n));
        }
        const auto space = request.find(' ');
        path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
        const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_bytes_) + "\r\n\r\n";
        if (SSL_write(tls.get(), header.data(), int(header.size())) <= 0) return finish(end);
        while (end.body_bytes < body_bytes_) {
            if (SSL_write(tls.get(), "x", 1) != 1) return finish(end);
            ++end.body_bytes;
            if (!renegotiate) continue;
            // Sends the request for a handshake; the client's handshake arrives with its reads.
            if (SSL_renegotiate(tls.get()) != 1 || SSL_do_handshake(tls.get()) != 1) return finish(end);
            while (SSL_renegotiate_pending(tls.get())) {
                const int n = SSL_read(tls.get(), chunk, sizeof chunk);
                if (n <= 0 && SSL_get_error(tls.get(), n) != SSL_ERROR_WANT_READ) return finish(end);
            }
            ++end.renegotiations;
        }
        SSL_shutdown(tls.get());
        return finish(end);
    }

    // OpenSSL's errors of a connection stay with it.
    static connection_end finish(connection_end end) {
        ERR_clear_error();
        return end;
    }

    const int body_bytes_;
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
    int listener_ = -1;
    std::string port_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool renegotiate_ = false;
    int connection_ = -1;
    std::map<std::string, connection_end> ends_;
    std::thread thread_;
};

}  // namespace tralume::test
