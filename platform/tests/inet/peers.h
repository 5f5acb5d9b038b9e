// Real network peers for the tests, started per test on loopback: our own HTTP, HTTPS, FTP and
// time servers (Python scripts beside the tests) and tinyproxy. Each announces readiness on its
// standard output.
#pragma once

#include <string>
#include <vector>

namespace peers {

// The Python interpreter that has the Debian modules (pyftpdlib).
std::string Python();
// A folder of this test's own (inside its device root).
std::string TempDir();
// The folder of the test sources (the server scripts).
std::string ScriptDir();
// A loopback TCP port nobody listens on right now.
int FreeLoopbackPort();

// A program started by a test, stopped when the object goes.
class Peer {
 public:
  Peer() = default;
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Starts argv[0] with the arguments and waits (at most 15 s) for a line of its output that
  // contains `ready`; that line goes to *line. False when the program ends or never says so.
  bool Start(const std::vector<std::string>& argv, const std::string& ready, std::string* line = nullptr);
  void Stop();

 private:
  int pid_ = -1;
  int out_ = -1;
  void* drain_ = nullptr;
};

// Our HTTP test server (plain, or TLS with a certificate and key); *port receives its port.
bool StartHttpServer(Peer* peer, int* port, const std::string& certFile = "", const std::string& keyFile = "");
// The FTP server over a folder, with the user and password given and anonymous access.
bool StartFtpServer(Peer* peer, int* port, const std::string& root, const std::string& user,
                    const std::string& password);
// The RFC 868 time server: mode "answer" sends the 4 bytes of `seconds` and closes, "stall"
// accepts and sends nothing.
bool StartTimeServer(Peer* peer, int* port, const std::string& mode, unsigned long seconds = 0);
// tinyproxy with Basic authentication (user, password) on a free loopback port.
bool StartTinyproxy(Peer* peer, int* port, const std::string& user, const std::string& password);
// A self-signed certificate for 127.0.0.1 made with openssl; false when openssl is missing.
bool MakeSelfSignedCertificate(const std::string& dir, std::string* cert, std::string* key);

}  // namespace peers
