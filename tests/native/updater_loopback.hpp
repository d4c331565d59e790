/*
 * The constructor opens a listening socket and starts one thread, which accepts clients in turn,
 * reads each request head, and writes the reply stored for its path. Tests fill routes_ through
 * route() and look at arrivals through requests(), while the thread uses the same two members, so
 * mutex_ guards both. The destructor sets stop_ and joins the thread before the socket is closed.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the updater tests: fixed replies by
// path, one request per connection, requests recorded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace updater_test {

struct Reply {
  int status = 200;
  std::string body;
  bool send_length = true;  // without it the body ends when the connection closes
};

struct Request {
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

class LoopbackServer {
 public:
  LoopbackServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Zeroed, so the port is 0 and the kernel picks a free one; getsockname below reads back
    // which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once fd_ and port_ hold their final values.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Matches the request target exactly, query string included. A second call for the same path
  // replaces the reply.
  void route(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
  }
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // A timeout or an error leads back to the stop_ check, so an idle thread sees the flag
      // within about 20 ms.
      if (::poll(&p, 1, 20) <= 0) continue;
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }

  void answer(int client) {
    std::string head;
    char buf[4096];
    // The head may arrive in pieces. A client that closes before the blank line gets no reply and
    // is not recorded.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<size_t>(n));
    }
    Request req;
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4.
    std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
    for (std::size_t at = line_end + 2; at < head.size();) {
      std::size_t end = head.find("\r\n", at);
      std::string line = head.substr(at, end - at);
      if (line.empty()) break;
      std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t v = line.find_first_not_of(' ', colon + 1);
      // A repeated header keeps its last value.
      req.headers[name] = v == std::string::npos ? "" : line.substr(v);
      at = end + 2;
    }
    Reply reply{404, "not found", true};
    {
      std::lock_guard lock(mutex_);
      // Recorded before the reply goes out, so a client that has its answer can already be found
      // in requests(). Unrouted paths are recorded too.
      requests_.push_back(req);
      if (auto it = routes_.find(req.path); it != routes_.end()) reply = it->second;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nConnection: close\r\n";
    // A 204 has neither length nor body, even if the route gave it one.
    if (reply.send_length && reply.status != 204) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "\r\n";
    if (reply.status != 204) out += reply.body;
    for (std::size_t sent = 0; sent < out.size();) {
      // May send just a part, hence the loop. MSG_NOSIGNAL turns a closed peer into an error
      // return instead of a SIGPIPE that would end the test process.
      ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(client, SHUT_WR);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Reply> routes_;
  std::vector<Request> requests_;
};

}  // namespace updater_test
