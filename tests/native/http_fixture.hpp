/*
 * Accepts connections on one thread and gives each its own thread, which reads the request head,
 * takes the path from its first line and hands the socket to the handler stored for that path. The
 * handler builders return closures that write status line, headers and body themselves, while the
 * connection thread closes the socket afterwards. Routes and hit counts share one mutex, and a
 * single atomic flag tells the threads to end. Handlers that wait must watch that flag, because
 * the destructor joins them.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the download tests and benchmarks.
// Each route writes its raw answer, so tests can send answers a well-behaved
// server never would: bodies cut short, bodies that stall.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace http_fixture {

// A route's writer: the connection and a flag raised when the server stops.
using Handler = std::function<void(int fd, const std::atomic<bool>& stopping)>;

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a write to a closed
// connection into a false result instead of a SIGPIPE, which would end the test process.
inline bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Every line in `extra` must bring its own CRLF, since the CRLF added last is the blank line that
// ends the head.
inline std::string head(int status, std::string_view reason, std::size_t length, std::string_view extra = {}) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\nContent-Length: " +
         std::to_string(length) + "\r\nConnection: close\r\n" + std::string(extra) + "\r\n";
}

inline Handler reply(int status, std::string reason, std::string body) {
  // Captured by copy, because the closure outlives this call.
  return [=](int fd, const std::atomic<bool>&) { send_all(fd, head(status, reason, body.size()) + body); };
}

inline Handler redirect(std::string location) {
  return [=](int fd, const std::atomic<bool>&) {
    const std::string body = "moved";
    send_all(fd, head(302, "Found", body.size(), "Location: " + location + "\r\n") + body);
  };
}

// Announces `declared` bytes, sends `body`, then closes.
inline Handler cut_short(std::string body, std::size_t declared) {
  // With 100 declared and a 10-byte body, the client sees the connection end 90 bytes early.
  return [=](int fd, const std::atomic<bool>&) { send_all(fd, head(200, "OK", declared) + body); };
}

// Blocks until the client hangs up or the server stops.
inline void wait_for_hangup(int fd, const std::atomic<bool>& stopping) {
  while (!stopping) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    // The 20 ms limit bounds how late a stop is noticed. Bytes that arrive are read and dropped,
    // otherwise they would wake poll again at once; a recv of 0 means the client has closed.
    if (::poll(&p, 1, 20) > 0) {
      char scratch[256];
      if ((p.revents & (POLLHUP | POLLRDHUP | POLLERR)) || ::recv(fd, scratch, sizeof scratch, 0) <= 0) return;
    }
  }
}

// Announces `declared` bytes, sends `first`, then sends nothing more.
inline Handler stall(std::string first, std::size_t declared) {
  return [=](int fd, const std::atomic<bool>& stopping) {
    send_all(fd, head(200, "OK", declared) + first);
    wait_for_hangup(fd, stopping);
  };
}

// Serves a file from disk with sendfile, so the server's cost stays low.
inline Handler file(std::string path) {
  return [=](int fd, const std::atomic<bool>&) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Nothing is sent in this case, so the client sees the connection close without an answer.
    if (in < 0) return;
    struct stat info;
    ::fstat(in, &info);
    const auto size = static_cast<std::size_t>(info.st_size);
    if (send_all(fd, head(200, "OK", size))) {
      // sendfile moves `offset` forward itself and may send less than asked, hence the loop. A
      // result of 0, as when the file has shrunk, ends it too.
      off_t offset = 0;
      while (static_cast<std::size_t>(offset) < size)
        if (::sendfile(fd, in, &offset, size - static_cast<std::size_t>(offset)) <= 0) break;
    }
    ::close(in);
  };
}

class Server {
 public:
  Server() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one; getsockname then writes the chosen port
    // back into `addr`.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("loopback server: cannot listen");
    port_ = ntohs(addr.sin_port);
    // Started last, when the listener and port are set and all members are constructed.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~Server() {
    // The order matters: the flag lets the loops end, the acceptor is joined before `connections_`
    // is walked because it appends to it, and the listener is closed once nobody polls it.
    stopping_ = true;
    acceptor_.join();
    for (auto& t : connections_) t.join();
    ::close(listener_);
  }

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void route(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Counts requests for paths without a route too; a path never asked for gives 0.
  int hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Finished threads stay in the vector until the destructor joins them.
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the head. The size cap and the one-second wait keep a
    // client that never finishes its head from holding the thread for ever.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      pollfd p{fd, POLLIN, 0};
      if (stopping_ || ::poll(&p, 1, 1000) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t start = request.find(' ');
    // For "GET /a.wav HTTP/1.1" the spaces are at 3 and 10, so the path is the 6 characters from
    // 4. A query string stays part of it, and a request without two spaces gets an empty path.
    const std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    const std::string path = end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
    // Copied under the lock but called outside it, so a handler that stalls does not block
    // route(), hits() or other connections.
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      ++hits_[path];
      auto it = routes_.find(path);
      if (it != routes_.end()) handler = it->second;
    }
    if (handler) {
      handler(fd, stopping_);
    } else {
      reply(404, "Not Found", "no such route")(fd, stopping_);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // only the acceptor adds, joined after it
  // Guards `routes_` and `hits_`; mutable so that the const hits() can lock it.
  mutable std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::map<std::string, int> hits_;
};

}  // namespace http_fixture
