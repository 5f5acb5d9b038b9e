// The curl handles of HTTP requests, kept between requests so that a program's next request to
// the same server goes over the connection its last one left open, as a browser's would. Internal
// to the network area.
//
// A pair of handles (an easy handle and the multi handle that drives it, whose connection cache
// holds the pair's open connections) serves one request at a time: it is taken under the pool's
// lock and given back when the request goes, so no connection is ever used by two threads at
// once. Pairs are looked up by the origin they last spoke to (scheme, server, port and proxy).
#pragma once

#include <curl/curl.h>

#include <mutex>
#include <string>
#include <vector>

namespace nvinet {

struct CurlHandles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  // The options the pair's last request set, as that request described them (see
  // Transfer::PrepareFor); empty for a new pair. A request that would set the same ones again
  // keeps them instead of resetting the handle and setting each anew.
  std::string options;
};

class HandlePool {
 public:
  static HandlePool& Instance();

  // The idle pair that last spoke to origin, else a new pair (the one idle longest when the
  // pool is full); both null when curl has no memory for a new one.
  CurlHandles Take(const std::string& origin);
  // Back into the pool, as the pair that last spoke to origin; beyond the pool's room the pair
  // idle longest is closed.
  void Give(CurlHandles handles, const std::string& origin);
  // Closes a pair for good (with its connections).
  static void Close(CurlHandles handles);
  // Closes every idle pair.
  void Clear();

 private:
  struct Idle {
    CurlHandles handles;
    std::string origin;
  };

  std::mutex lock_;
  std::vector<Idle> idle_;  // the longest idle first
};

}  // namespace nvinet
