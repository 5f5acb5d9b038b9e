// The yardstick for the download engine: a plain libcurl multi loop, the library the engine is
// built on, fetching pages one after another over one kept connection, each body appended to a
// buffer of the loop's own, so that a benchmark can set the engine's cost beside the library's
// bare cost of the same pages in the same run. It can send the engine's own request lines, so
// that the server does the same work for both.
#pragma once

#include <string>
#include <vector>

namespace peers {

class PlainFetch {
 public:
  // `userAgent` and `headerLines` ("Name: value") go with every request; empty sends curl's
  // bare request.
  explicit PlainFetch(const std::string& userAgent = std::string(),
                      const std::vector<std::string>& headerLines = std::vector<std::string>());
  ~PlainFetch();
  PlainFetch(const PlainFetch&) = delete;
  PlainFetch& operator=(const PlainFetch&) = delete;

  // Fetches each URL in turn by GET, reusing one easy handle (and so its connection); the
  // number of pages that came with status 200 and `expectedSize` bytes.
  [[nodiscard]] int FetchAll(const std::vector<std::string>& urls, size_t expectedSize);

 private:
  void* easy_ = nullptr;
  void* multi_ = nullptr;
  void* headers_ = nullptr;
  std::string body_;
};

}  // namespace peers
