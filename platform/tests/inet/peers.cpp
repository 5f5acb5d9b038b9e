/*
 * Starts helper programs for the network tests and learns from their output when, and on which
 * port, they serve. The starters build an argument list and hand it to Peer::Start, which spawns
 * the program with output and errors on one pipe and reads lines until one holds the ready text.
 * The script servers name their port in that line, while tinyproxy's port is picked first and
 * written into its configuration. A Peer holds the process, the pipe's read end and a draining
 * thread, which Stop gives back in an order that matters.
 */
#include "peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/testing/testing.h"

extern char** environ;

namespace peers {

std::string Python() {
  // Debian's modules (pyftpdlib) belong to the system interpreter.
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return "python3";
}

std::string TempDir() {
  // The folder may exist from an earlier call; mkdir then fails, which is ignored, and the same
  // path is returned.
  std::string dir = nvtest::DeviceRoot() + "/peers";
  mkdir(dir.c_str(), 0700);
  return dir;
}

std::string ScriptDir() { return NV_TEST_DATA_DIR; }

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in sin = {};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in sin is still 0, so the system picks a free one, and getsockname below reads which.
  bind(fd, (struct sockaddr*)&sin, sizeof sin);
  socklen_t len = sizeof sin;
  getsockname(fd, (struct sockaddr*)&sin, &len);
  close(fd);
  return ntohs(sin.sin_port);
}

Peer::~Peer() { Stop(); }

bool Peer::Start(const std::vector<std::string>& argv, const std::string& ready, std::string* line) {
  int pipefd[2];
  // Close-on-exec keeps both pipe ends out of the started program, which holds only the copies
  // made for descriptors 1 and 2.
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With our own write end closed, a read gives 0 once the last holder of the program's output is
  // gone.
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    return false;
  }
  pid_ = pid;
  out_ = pipefd[0];
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    size_t nl;
    // Only whole lines are compared; a part without its line break stays in text until the next
    // read completes it.
    while ((nl = text.find('\n')) != std::string::npos) {
      std::string l = text.substr(0, nl);
      text.erase(0, nl + 1);
      if (l.find(ready) != std::string::npos) {
        if (line) *line = l;
        // Keep reading what the peer prints, so it never blocks on a full pipe.
        int fd = out_;
        drain_ = new std::thread([fd] {
          char buf[4096];
          while (read(fd, buf, sizeof buf) > 0) {
          }
        });
        return true;
      }
    }
    // The 15 seconds cover the whole start, so each turn waits only for what is left of them.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct pollfd p = {out_, POLLIN, 0};
    if (poll(&p, 1, (int)left.count()) <= 0) break;
    char buf[1024];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, (size_t)n);
  }
  fprintf(stderr, "peer %s did not start: %s\n", argv[0].c_str(), text.c_str());
  Stop();
  return false;
}

void Peer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // SIGTERM gets 200 tries of 10 ms, about 2 seconds, before SIGKILL; waitpid also collects the
    // ended process.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  if (drain_) {
    auto* t = static_cast<std::thread*>(drain_);
    // The thread ends when its read meets the end of the pipe, so the process is stopped before
    // the join. The descriptor is closed after it, so the thread cannot read from a reused number.
    t->join();
    delete t;
    drain_ = nullptr;
  }
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
}

namespace {

bool PortFromLine(const std::string& line, int* port) {
  size_t at = line.find("PORT ");
  if (at == std::string::npos) return false;
  *port = atoi(line.c_str() + at + 5);
  // "PORT 8123" gives 8123; text without digits gives 0 and counts as a failure.
  return *port > 0;
}

}  // namespace

bool StartHttpServer(Peer* peer, int* port, const std::string& certFile, const std::string& keyFile) {
  std::vector<std::string> argv = {Python(), ScriptDir() + "/http_server.py"};
  if (!certFile.empty()) {
    argv.push_back(certFile);
    argv.push_back(keyFile);
  }
  std::string line;
  return peer->Start(argv, "PORT ", &line) && PortFromLine(line, port);
}

bool StartFtpServer(Peer* peer, int* port, const std::string& root, const std::string& user,
                    const std::string& password) {
  std::string line;
  return peer->Start({Python(), ScriptDir() + "/ftp_server.py", root, user, password}, "PORT ", &line) &&
         PortFromLine(line, port);
}

bool StartTimeServer(Peer* peer, int* port, const std::string& mode, unsigned long seconds) {
  std::string line;
  return peer->Start({Python(), ScriptDir() + "/time_server.py", mode, std::to_string(seconds)}, "PORT ", &line) &&
         PortFromLine(line, port);
}

bool StartTinyproxy(Peer* peer, int* port, const std::string& user, const std::string& password) {
  // The port is chosen before tinyproxy binds it; another program may take it meanwhile, so a
  // start that fails is tried again on another port.
  for (int attempt = 0; attempt < 5; ++attempt) {
    int p = FreeLoopbackPort();
    std::string conf = TempDir() + "/tinyproxy.conf";
    std::ofstream f(conf);
    f << "Port " << p << "\n"
      << "Listen 127.0.0.1\n"
      << "Timeout 30\n"
      << "MaxClients 20\n"
      << "Allow 127.0.0.1\n"
      << "LogLevel Info\n"
      << "DisableViaHeader Yes\n";
    if (!user.empty()) f << "BasicAuth " << user << " " << password << "\n";
    f.close();
    // A failed Start leaves the peer stopped and empty, so the same object serves the next
    // attempt.
    if (peer->Start({"tinyproxy", "-d", "-c", conf}, "Accepting connections")) {
      *port = p;
      return true;
    }
  }
  return false;
}

bool MakeSelfSignedCertificate(const std::string& dir, std::string* cert, std::string* key) {
  *cert = dir + "/cert.pem";
  *key = dir + "/key.pem";
  // The key stays without a passphrase (-nodes), so a server can load it unattended.
  std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                    "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                    *key + "' -out '" + *cert + "' >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

}  // namespace peers
