#include "platform/testing/peers/peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace peers {

namespace {

// A guard, not a budget: a peer counts as ready the moment it says so, and on a busy machine
// (forty processes waiting for eight processors) starting Python alone can take many seconds.
const int kReadyTimeoutMs = 60000;
const int kStopTimeoutMs = 5000;

// Spawns argv in a process group of its own with default signal handling, standard input from
// /dev/null and standard output and error on `out` (or /dev/null when out < 0).
pid_t Spawn(const std::vector<std::string>& argv, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  // The test's threads may block or catch signals; the peer must still end on SIGTERM.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, stops;
  sigemptyset(&none);
  sigemptyset(&stops);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&stops, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &stops);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits, at most timeoutMs, for the process to end, without reaping it.
bool WaitForExit(pid_t pid, int timeoutMs) {
  int fd = (int)syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return false;
  struct pollfd p = {fd, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  close(fd);
  return n > 0;
}

void Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool PortFromLine(const std::string& line, int* port) {
  size_t at = line.find("PORT ");
  if (at == std::string::npos) return false;
  *port = atoi(line.c_str() + at + 5);
  return *port > 0;
}

}  // namespace

std::string Python() {
  // Debian's modules (pyftpdlib) belong to the system interpreter, and version-manager shims
  // start slowly.
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return "python3";
}

std::string TempDir() {
  const char* root = getenv("NIMBOVA_DEVICE");
  std::string dir = std::string(root && *root ? root : "/tmp") + "/peers";
  mkdir(dir.c_str(), 0700);
  return dir;
}

std::string ScriptDir() { return NV_PEERS_SCRIPT_DIR; }

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in sin = {};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, (struct sockaddr*)&sin, sizeof sin);
  socklen_t len = sizeof sin;
  getsockname(fd, (struct sockaddr*)&sin, &len);
  close(fd);
  return ntohs(sin.sin_port);
}

int RefusingLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in sin = {};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sin;
  if (fd < 0 || bind(fd, (struct sockaddr*)&sin, sizeof sin) != 0 ||
      getsockname(fd, (struct sockaddr*)&sin, &len) != 0) {
    if (fd >= 0) close(fd);
    return FreeLoopbackPort();
  }
  // Stays open until the process ends: a connection to a port bound without a listener is
  // refused, and no one else can bind it meanwhile.
  return ntohs(sin.sin_port);
}

Peer::~Peer() { Stop(); }

bool Peer::Start(const std::vector<std::string>& argv, const std::string& ready, std::string* line) {
  Stop();
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  pid_t pid = Spawn(argv, pipefd[1]);
  close(pipefd[1]);
  if (pid < 0) {
    close(pipefd[0]);
    return false;
  }
  pid_ = pid;
  out_ = pipefd[0];
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
  for (;;) {
    size_t nl;
    while ((nl = text.find('\n')) != std::string::npos) {
      std::string l = text.substr(0, nl);
      text.erase(0, nl + 1);
      if (l.find(ready) != std::string::npos) {
        if (line) *line = l;
        // Keep reading what the peer prints, so it never blocks on a full pipe; the reading
        // ends when the peer's group is gone and the pipe closes.
        int fd = out_;
        drain_ = std::thread([fd] {
          char buf[4096];
          while (read(fd, buf, sizeof buf) > 0) {
          }
        });
        return true;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct pollfd p = {out_, POLLIN, 0};
    int n = poll(&p, 1, (int)left.count());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buf[1024];
    ssize_t got = read(out_, buf, sizeof buf);
    if (got <= 0) break;
    text.append(buf, (size_t)got);
  }
  fprintf(stderr, "peer %s did not start: %s\n", argv[0].c_str(), text.c_str());
  Stop();
  return false;
}

void Peer::Stop() {
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    WaitForExit(pid_, kStopTimeoutMs);
    // Whatever is left of the group, the leader included when it did not end when asked. The
    // leader is not reaped yet, so its id still names this group.
    kill(-pid_, SIGKILL);
    Reap(pid_);
    pid_ = -1;
  }
  if (drain_.joinable()) drain_.join();
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
}

bool StartHttpServer(Peer* peer, int* port, const std::string& root) {
  std::vector<std::string> argv = {Python(), ScriptDir() + "/http_server.py"};
  if (!root.empty()) argv.insert(argv.end(), {"--root", root});
  std::string line;
  return peer->Start(argv, "PORT ", &line) && PortFromLine(line, port);
}

bool StartHttpsServer(Peer* peer, int* port, const std::string& certFile, const std::string& keyFile) {
  std::string line;
  return peer->Start({Python(), ScriptDir() + "/http_server.py", "--cert", certFile, "--key", keyFile}, "PORT ",
                     &line) &&
         PortFromLine(line, port);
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

namespace {

std::string FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string all = path && *path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace

bool XvfbInstalled() { return !FindOnPath("Xvfb").empty(); }

bool StartXvfb(Peer* peer, std::string* display, int width, int height) {
  std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) return false;
  // Xvfb names the display it took on the descriptor given to -displayfd once it takes
  // connections; that descriptor is the peer's output, and everything else it says goes to the
  // log, so the first line read is the number.
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::string log = TempDir() + "/xvfb.log";
  std::string script = "exec \"$0\" -displayfd 3 -screen 0 " + screen +
                       " -nolisten tcp -noreset 3>&1 >>\"$1\" 2>&1";
  std::string line;
  if (!peer->Start({"sh", "-c", script, xvfb, log}, "", &line)) return false;
  if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) {
    peer->Stop();
    return false;
  }
  *display = ":" + line;
  return true;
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
    if (peer->Start({"tinyproxy", "-d", "-c", conf}, "Accepting connections")) {
      *port = p;
      return true;
    }
  }
  return false;
}

namespace {

// Reads until the server closes (HTTP/1.0) or the deadline passes; false on a time-out.
bool ReadAll(int fd, std::chrono::steady_clock::time_point deadline, std::string* out) {
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    struct pollfd p = {fd, POLLIN, 0};
    if (left.count() <= 0) return false;
    // The test's own threads and peers send this process signals (a child's end, a timer).
    const int ready = poll(&p, 1, (int)left.count());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return false;
    out->append(buffer, (size_t)n);
  }
}

}  // namespace

std::string AskHttpServer(const std::string& url, int timeoutMs) {
  const std::string scheme = "http://127.0.0.1:";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::string();
  const size_t slash = url.find('/', scheme.size());
  const int port = atoi(url.substr(scheme.size(), slash - scheme.size()).c_str());
  const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  if (port <= 0 || port > 65535) return std::string();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in sin = {};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sin.sin_port = htons((uint16_t)port);
  std::string answer;
  const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  const bool asked = fd >= 0 && connect(fd, (struct sockaddr*)&sin, sizeof sin) == 0 &&
                     write(fd, request.data(), request.size()) == (ssize_t)request.size() &&
                     ReadAll(fd, deadline, &answer);
  if (fd >= 0) close(fd);
  const size_t body = answer.find("\r\n\r\n");
  if (!asked || body == std::string::npos || answer.compare(0, 7, "HTTP/1.") != 0 ||
      answer.compare(9, 3, "200") != 0)
    return std::string();
  return answer.substr(body + 4);
}

bool MakeSelfSignedCertificate(const std::string& dir, std::string* cert, std::string* key) {
  *cert = dir + "/cert.pem";
  *key = dir + "/key.pem";
  pid_t pid = Spawn({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                     "-keyout", *key, "-out", *cert},
                    -1);
  if (pid < 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace peers
