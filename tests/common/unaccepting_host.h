#pragma once
// A host on 127.0.0.1 that never takes a connection, as one behind a firewall that drops the
// packets: it listens with a queue of one unaccepted connection, which the helper fills itself,
// so the kernel drops every later SYN and a client's connect waits in SYN_SENT until the client
// gives up. A client waiting on it shows in /proc/net/tcp, from this process or any other.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tralume::test {

class unaccepting_host {
public:
    unaccepting_host() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener_, 0) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        // The one place in the queue, taken by a connection that is never accepted.
        filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (filler_ < 0 || connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return;
        port_ = ntohs(address.sin_port);
    }
    ~unaccepting_host() {
        if (filler_ >= 0) close(filler_);
        if (listener_ >= 0) close(listener_);
    }
    unaccepting_host(const unaccepting_host&) = delete;
    unaccepting_host& operator=(const unaccepting_host&) = delete;

    // 0 when the host could not be set up.
    unsigned short port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Connections to the host that wait for their SYN to be answered.
    int waiting_connects() const {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line);  // the column names
        char remote[32];
        std::snprintf(remote, sizeof(remote), "0100007F:%04X", port_);
        int waiting = 0;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, peer, state;
            fields >> slot >> local >> peer >> state;
            // 02: SYN_SENT. The filler's own connection is established.
            if (peer == remote && state == "02") ++waiting;
        }
        return waiting;
    }

private:
    int listener_ = -1;
    int filler_ = -1;
    unsigned short port_ = 0;
};

}  // namespace tralume::test
