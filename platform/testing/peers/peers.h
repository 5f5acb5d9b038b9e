// Real network peers for tests and benchmarks, started on loopback one way for all of them: our
// HTTP/HTTPS, FTP and time servers (the Python scripts in this folder), tinyproxy, and an X
// server without a screen for the host window. A peer announces readiness with a line on its
// output, which the starter reads with a bounded wait; stopping a peer ends its whole process
// group and reaps it, so nothing outlives a test.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace peers {

// The Python interpreter that has the Debian modules (pyftpdlib).
std::string Python();
// A folder of this process's own inside its temporary device root (NIMBOVA_DEVICE).
std::string TempDir();
// The folder of the server scripts.
std::string ScriptDir();
// A loopback TCP port nobody listens on right now, for a server to be started on.
int FreeLoopbackPort();
// A loopback TCP port that refuses every connection for the rest of the process: held bound and
// never listened on, so that no other program (another test's server started meanwhile) can take
// it and answer. Nothing is bound for datagrams there, which are refused as at any closed port.
int RefusingLoopbackPort();

// A program started for a test, in a process group of its own; stopped when the object goes.
class Peer {
 public:
  Peer() = default;
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Starts argv[0] (looked up on PATH) with the arguments and waits, at most 15 s, for a line
  // of its output that contains `ready`; that line goes to *line. False when the program ends
  // or never says so (it is stopped then).
  bool Start(const std::vector<std::string>& argv, const std::string& ready, std::string* line = nullptr);
  // Ends the peer's process group (asked first, forced after a bounded wait) and reaps it.
  void Stop();
  bool Running() const { return pid_ > 0; }

 private:
  int pid_ = -1;
  int out_ = -1;
  std::thread drain_;
};

// Our HTTP test server (see http_server.py for its pages); *port receives its port. With a root
// folder, its files are served for paths that are none of the server's own pages.
bool StartHttpServer(Peer* peer, int* port, const std::string& root = "");
// The same server speaking TLS with the certificate and key given.
bool StartHttpsServer(Peer* peer, int* port, const std::string& certFile, const std::string& keyFile);
// The FTP server over a folder, with the user and password given and anonymous access.
bool StartFtpServer(Peer* peer, int* port, const std::string& root, const std::string& user,
                    const std::string& password);
// The RFC 868 time server: mode "answer" sends the 4 bytes of `seconds` and closes, "stall"
// accepts and sends nothing.
bool StartTimeServer(Peer* peer, int* port, const std::string& mode, unsigned long seconds = 0);
// tinyproxy with Basic authentication (user, password) on a free loopback port.
bool StartTinyproxy(Peer* peer, int* port, const std::string& user, const std::string& password);
// Whether the X server without a screen (Debian's xvfb) is installed.
bool XvfbInstalled();
// An X server without a screen (Xvfb) of width x height pixels, 24 bits deep, on a display
// number it picks itself among the free ones; *display receives its name (":N") once it takes
// connections. Its own messages go to a log in TempDir().
bool StartXvfb(Peer* peer, std::string* display, int width, int height);
// The body of one page of a server on loopback ("http://127.0.0.1:PORT/path"), asked by a GET of
// the test's own, so that a test needs no command-line client; the server may hold its answer for
// up to `timeoutMs`. Empty when the address is not such a one, nothing answered in time or the
// answer was not a 200.
std::string AskHttpServer(const std::string& url, int timeoutMs = 30000);
// A self-signed certificate for 127.0.0.1 made with openssl; false when openssl is missing.
bool MakeSelfSignedCertificate(const std::string& dir, std::string* cert, std::string* key);

}  // namespace peers
