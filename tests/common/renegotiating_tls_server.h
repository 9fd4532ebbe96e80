#pragma once
// A TLS 1.2 server inside the test, on OpenSSL (Python's ssl module cannot ask for a new
// handshake): it answers every request with a body of a given length, a byte per record, and
// when told to, asks the client for a full handshake after each byte and waits for it; or,
// after the first byte, sends records full of requests for one and never waits for an answer,
// as a server that ignores the client's refusals. Per request it reports the body bytes it
// wrote and the handshakes the client made after the first. Needs OpenSSL's ssl and crypto
// libraries.
#include "bounded_wait.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tralume::test {

// Writes TLS 1.2 records of any content type on a connection whose handshake OpenSSL made, under
// the keys it agreed (AES-128-GCM with SHA-256 only): OpenSSL writes each handshake message in
// a record of its own, and a record may carry thousands. Whatever comes back from the client
// is read and thrown away meanwhile, so that a client that answers each message is never held
// up by its own answers. Once this writes, OpenSSL must write nothing more on the connection:
// the records' sequence numbers are counted here.
class tls12_record_writer {
public:
    // False when the connection's cipher is another or its keys cannot be had.
    bool start(SSL* tls, int fd) {
        fd_ = fd;
        const SSL_CIPHER* cipher = SSL_get_current_cipher(tls);
        SSL_SESSION* session = SSL_get_session(tls);
        if (!cipher || !session || SSL_CIPHER_get_cipher_nid(cipher) != NID_aes_128_gcm ||
            SSL_CIPHER_get_handshake_digest(cipher) != EVP_sha256())
            return false;
        unsigned char master[48];
        if (SSL_SESSION_get_master_key(session, master, sizeof master) != sizeof master) return false;
        // The key block: client key, server key, client IV, server IV (no MAC keys with GCM).
        std::string seed = "key expansion";
        unsigned char random[32];
        if (SSL_get_server_random(tls, random, sizeof random) != sizeof random) return false;
        seed.append(reinterpret_cast<const char*>(random), sizeof random);
        if (SSL_get_client_random(tls, random, sizeof random) != sizeof random) return false;
        seed.append(reinterpret_cast<const char*>(random), sizeof random);
        unsigned char block[40];
        EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr);
        EVP_KDF_CTX* context = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, master, sizeof master),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, seed.data(), seed.size()),
            OSSL_PARAM_construct_end()};
        const bool derived = context && EVP_KDF_derive(context, block, sizeof block, params) == 1;
        EVP_KDF_CTX_free(context);
        EVP_KDF_free(kdf);
        if (!derived) return false;
        std::memcpy(key_, block + 16, sizeof key_);
        std::memcpy(iv_, block + 36, sizeof iv_);
        // The server's Finished, which ended the handshake, was record 0 under these keys.
        sequence_ = 1;
        return true;
    }

    // One record; false once the client has gone.
    bool write(unsigned char type, const std::string& payload) {
        unsigned char sequence[8];
        for (int i = 0; i < 8; ++i) sequence[i] = static_cast<unsigned char>(sequence_ >> (56 - 8 * i));
        ++sequence_;
        const auto length = [](std::size_t n) { return std::string{char(n >> 8), char(n & 0xff)}; };
        const std::string aad = std::string(reinterpret_cast<const char*>(sequence), 8) + char(type) + "\x03\x03" +
                                length(payload.size());
        unsigned char nonce[12];
        std::memcpy(nonce, iv_, 4);
        std::memcpy(nonce + 4, sequence, 8);
        std::string sealed(payload.size() + 16, '\0');
        auto* out = reinterpret_cast<unsigned char*>(&sealed[0]);
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int n = 0;
        const bool ok = context && EVP_EncryptInit_ex(context, EVP_aes_128_gcm(), nullptr, key_, nonce) == 1 &&
                        EVP_EncryptUpdate(context, nullptr, &n, reinterpret_cast<const unsigned char*>(aad.data()),
                                          int(aad.size())) == 1 &&
                        EVP_EncryptUpdate(context, out, &n, reinterpret_cast<const unsigned char*>(payload.data()),
                                          int(payload.size())) == 1 &&
                        EVP_EncryptFinal_ex(context, out + n, &n) == 1 &&
                        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out + payload.size()) == 1;
        EVP_CIPHER_CTX_free(context);
        if (!ok) return false;
        const std::string record = std::string(1, char(type)) + "\x03\x03" + length(8 + sealed.size()) +
                                   std::string(reinterpret_cast<const char*>(sequence), 8) + sealed;
        return send_all(record);
    }

private:
    bool send_all(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            pollfd ready{fd_, POLLIN | POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
                char answer[16384];
                const ssize_t n = recv(fd_, answer, sizeof answer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
            }
            if (ready.revents & POLLOUT) {
                const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
                if (n > 0) sent += std::size_t(n);
            }
        }
        return true;
    }

    int fd_ = -1;
    unsigned char key_[16] = {};
    unsigned char iv_[4] = {};
    std::uint64_t sequence_ = 0;
};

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
    // From now on, after the first body byte, records of `per_record` requests for a new
    // handshake each (4,096 fill a record), until the client hangs up or `flood_bytes` went
    // out, then the rest of the body; 0: none. The records are written by the test, not by
    // OpenSSL, so the body is too.
    static constexpr long long flood_bytes = 64ll << 20;
    void hello_requests(int per_record) {
        std::lock_guard<std::mutex> lock(mutex_);
        hello_requests_ = per_record;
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
            const int hello_requests = hello_requests_;
            lock.unlock();
            std::string path = "-";
            const connection_end end = serve(connection, renegotiate, hello_requests, path);
            lock.lock();
            connection_ = -1;
            close(connection);
            ends_[path] = end;
            changed_.notify_all();
        }
    }

    connection_end serve(int connection, bool renegotiate, int hello_requests, std::string& path) {
        connection_end end;
        const std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context_.get()), SSL_free);
        // The cipher the record writer knows, for the test's key (P-256).
        if (!tls || (hello_requests > 0 && SSL_set_cipher_list(tls.get(), "ECDHE-ECDSA-AES128-GCM-SHA256") != 1) ||
            SSL_set_fd(tls.get(), connection) != 1 || SSL_accept(tls.get()) != 1)
            return finish(end);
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
        if (hello_requests > 0) return flood(tls.get(), connection, header, hello_requests, end);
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

    connection_end flood(SSL* tls, int connection, const std::string& header, int per_record, connection_end end) {
        tls12_record_writer writer;
        if (!writer.start(tls, connection) || !writer.write(SSL3_RT_APPLICATION_DATA, header + "x")) return finish(end);
        ++end.body_bytes;
        // A HelloRequest: type 0, no body.
        const std::string requests(4 * std::size_t(per_record), '\0');
        for (long long sent = 0; sent < flood_bytes; sent += static_cast<long long>(requests.size()))
            if (!writer.write(SSL3_RT_HANDSHAKE, requests)) return finish(end);
        for (; end.body_bytes < body_bytes_; ++end.body_bytes)
            if (!writer.write(SSL3_RT_APPLICATION_DATA, "x")) return finish(end);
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
    int hello_requests_ = 0;
    int connection_ = -1;
    std::map<std::string, connection_end> ends_;
    std::thread thread_;
};

}  // namespace tralume::test
