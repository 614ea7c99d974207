// The least an HTTP server can do, as the reference the service's replies are measured against:
// a thread per connection, one read and one write a request, the same bytes every time.
#pragma once

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace benchranking {

// The reference: answers every request on a kept-alive connection with the same bytes.
class FixedBodyServer {
public:
    // Once this returns, the socket is already listening and port() holds its number, so a client
    // may connect at once; it waits in the backlog until acceptLoop picks it up.
    explicit FixedBodyServer(std::string body, const std::string& type = "text/xml; charset=utf-8")
    {
        // Head and body are joined once, so each reply goes out in a single send. Content-Length
        // counts the body alone, which is how a client on a kept-alive connection knows where the
        // reply ends.
        m_reply = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, SOMAXCONN);
        // The address was zeroed, so bind asked for port 0 and the kernel chose a free one.
        // getsockname reads that choice back, in network byte order.
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started in the body, after the socket is set up and once the members declared below
        // m_acceptor, which the loop uses, have been constructed.
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~FixedBodyServer()
    {
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_acceptor.join();
        ::close(m_listen);
        // With the acceptor joined, neither list can grow any more. Shutting a socket down ends
        // the recv its thread is blocked in, so the joins below return; serve never takes this
        // mutex, so holding it meanwhile cannot deadlock.
        std::lock_guard lock(m_mutex);
        for (int fd : m_fds) {
            ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : m_connections) {
            t.join();
        }
    }
    FixedBodyServer(const FixedBodyServer&) = delete;
    FixedBodyServer& operator=(const FixedBodyServer&) = delete;

    [[nodiscard]] int port() const { return m_port; }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            pollfd p{m_listen, POLLIN, 0};
            // The timeout bounds each wait to 100 ms, so m_stopping is looked at again even when
            // nobody connects.
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            std::lock_guard lock(m_mutex);
            m_fds.push_back(fd);
            m_connections.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Reads each request's head and the body its length promises, and answers it.
    void serve(int fd)
    {
        std::string in;
        char buffer[8192];
        for (;;) {
            // Buffered bytes are tried before reading more, so a second request that arrived with
            // the first is answered without waiting on the socket.
            size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t at = in.find("Content-Length: ");
                // Without the header `at` is npos, which is not below `end`, so the length is 0.
                // The 16 skips the header's name, colon and space. With `end` at 100 and a length
                // of 47, the request is complete at 151 bytes.
                size_t length = at < end ? std::strtoul(in.c_str() + at + 16, nullptr, 10) : 0;
                if (in.size() >= end + 4 + length) {
                    in.erase(0, end + 4 + length);
                    if (::send(fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL) != ssize_t(m_reply.size())) {
                        break;
                    }
                    continue;
                }
            }
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            in.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
    }

    std::string m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_fds;
    std::vector<std::thread> m_connections;
};

} // namespace benchranking
