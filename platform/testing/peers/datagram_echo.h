// The yardstick for a broadcast between two programs: a Unix datagram sent to another process and
// answered by it, the least any message between two programs can cost on this host, so that a
// benchmark can set the bus beside it in the same run.
#pragma once

namespace peers {

class DatagramEcho {
 public:
  DatagramEcho() = default;
  ~DatagramEcho();
  DatagramEcho(const DatagramEcho&) = delete;
  DatagramEcho& operator=(const DatagramEcho&) = delete;

  // Starts the answering process; false when it cannot.
  [[nodiscard]] bool Start();
  // Sends one small datagram and waits for its answer.
  [[nodiscard]] bool RoundTrip();

 private:
  int socket_ = -1;
  int pid_ = -1;
  unsigned sequence_ = 0;
};

}  // namespace peers
