#pragma once
// A bare TCP listener on a free loopback port, for tests that must answer (or not answer)
// below HTTP: the kernel completes handshakes from the backlog until someone accepts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qls::http::testing {

class RawListener {
public:
    explicit RawListener(int backlog = 4) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, backlog) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on the loopback interface");
        port_ = ntohs(addr.sin_port);
    }
    ~RawListener() {
        for (int c : queued_) ::close(c);
        ::close(fd_);
    }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    int fd() const { return fd_; }
    // Makes one connection that nobody accepts. With a backlog of 0 the queue is then full,
    // and the kernel drops every later attempt: a port whose connecting never ends.
    void fill_backlog() {
        const int c = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        if (c < 0 || ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot queue a connection on the loopback listener");
        queued_.push_back(c);
    }
    // `scheme`://127.0.0.1:<port>`path`
    std::string url(std::string_view scheme, std::string_view path) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

private:
    int fd_;
    int port_ = 0;
    std::vector<int> queued_;
};

}  // namespace qls::http::testing
