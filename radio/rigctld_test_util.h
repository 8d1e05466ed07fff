// Test support for Hamlib's own programs: rigctld started on a free port of
// this machine and stopped after the test, and a port that listens but
// never answers.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace radio::testing {

// The program's path on PATH, or "".
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    const std::string candidate = directory + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A socket bound to a free port of 127.0.0.1; with listening, it accepts
// connections into its backlog and never answers them.
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening) {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (listening && listen(socket_, 8) != 0)) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackPort() { Close(); }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
  // Gives the port up, so that another program can take it.
  void Close() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
  }
  int port() const { return port_; }  // 0 when none was had
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// Whether rigctld on 127.0.0.1:port answers a read of the frequency. It
// takes connections a little before it serves them, and resets those.
inline bool Answers(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const timeval wait{0, 200000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char reply[64] = {};
  const bool answered = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                        write(s, "f\n", 2) == 2 && read(s, reply, sizeof reply - 1) > 0 &&
                        reply[0] >= '0' && reply[0] <= '9';
  close(s);
  return answered;
}

// rigctld with Hamlib's dummy rig on 127.0.0.1:port, stopped with the
// object. running() is false when it could not be started or did not take
// the port within a few seconds.
class Rigctld {
 public:
  explicit Rigctld(int port) : port_(port) {
    const std::string program = FindProgram("rigctld");
    if (program.empty()) return;
    const std::string port_text = std::to_string(port);
    child_ = fork();
    if (child_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execl(program.c_str(), "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", port_text.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 250 && child_ > 0 && !running_; ++i) {
      running_ = Answers(port_);
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) child_ = -1;
      if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    running_ = running_ && child_ > 0;
  }
  ~Rigctld() { Stop(); }
  Rigctld(const Rigctld&) = delete;
  Rigctld& operator=(const Rigctld&) = delete;

  void Stop() {
    if (child_ <= 0) return;
    kill(child_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(child_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (i == 99) {
        kill(child_, SIGKILL);
        waitpid(child_, &status, 0);
      }
    }
    child_ = -1;
    running_ = false;
  }
  bool running() const { return running_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  pid_t child_ = -1;
  bool running_ = false;
};

}  // namespace radio::testing
