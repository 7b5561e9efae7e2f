// Test support on POSIX: what an entry of the test's own folder is (its
// status, a link's text), and a stream there that a run is to write into,
// a FIFO or a listening socket, read to its end on a thread of its own.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace ravelog::testing {

// The entry's own status (a link's, not its target's); a test failure when
// there is none.
inline struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A link's text; empty for what is no link.
inline std::string link_text(const std::string& path) {
  char text[4096];
  const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
  return n < 0 ? "" : std::string(text, static_cast<std::size_t>(n));
}

// Makes the FIFO (or the socket) named path and reads what comes through
// it, from the first writer (one connection taken) until it closes. The
// FIFO is open for reading from the start, so a writer's open does not
// wait.
class StreamReader {
 public:
  StreamReader(const std::string& path, bool socket) {
    if (socket) {
      struct sockaddr_un address {};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
      EXPECT_EQ(::bind(listener_, reinterpret_cast<const struct sockaddr*>(&address),
                       sizeof address), 0) << path;
      EXPECT_EQ(::listen(listener_, 1), 0) << path;
    } else {
      EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
      fifo_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
      EXPECT_GE(fifo_, 0) << path;
    }
    thread_ = std::thread([this] { read_all(); });
  }
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;
  ~StreamReader() {
    finish();
    if (listener_ >= 0) ::close(listener_);
  }

  // What came, once the run that was to write has ended (nothing when no
  // writer came: the test fails, it does not hang).
  const std::string& got() {
    finish();
    return got_;
  }

 private:
  // Waits for fd to have something, looking every 100 ms whether the run
  // has ended: false once it has and fd has nothing.
  bool wait(int fd) {
    for (;;) {
      struct pollfd p {fd, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) return true;
      if (ended_) return false;
    }
  }

  void read_all() {
    int fd = fifo_;
    if (listener_ >= 0) {
      if (!wait(listener_)) return;
      fd = ::accept(listener_, nullptr, nullptr);
    }
    char buf[4096];
    while (fd >= 0 && wait(fd)) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) break;  // the writer closed it
      got_.append(buf, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
  }

  void finish() {
    ended_ = true;
    if (thread_.joinable()) thread_.join();
  }

  int listener_ = -1;
  int fifo_ = -1;
  std::atomic<bool> ended_{false};
  std::string got_;
  std::thread thread_;
};

}  // namespace ravelog::testing
