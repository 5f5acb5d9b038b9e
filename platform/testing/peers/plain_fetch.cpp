// As little as a libcurl program needs for a page: one easy handle driven through a multi handle
// (as the engine drives its transfers), no callbacks but the body's.
#include "platform/testing/peers/plain_fetch.h"

#include <curl/curl.h>

namespace peers {
namespace {

// A body may arrive in several calls, so each one appends. Returning the full byte count tells
// libcurl the data was taken; any other number would end the transfer with a write error.
size_t Append(char* data, size_t size, size_t count, void* self) {
  static_cast<std::string*>(self)->append(data, size * count);
  return size * count;
}

}  // namespace

PlainFetch::PlainFetch(const std::string& userAgent, const std::vector<std::string>& headerLines) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (!easy_) return;
  CURL* easy = static_cast<CURL*>(easy_);
  if (!userAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
  curl_slist* list = nullptr;
  for (const std::string& line : headerLines) {
    // A failed append returns null and leaves the old list intact, so the result is held apart
    // until it is known good; the lines gathered so far are still sent.
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (!longer) break;
    list = longer;
  }
  headers_ = list;
  // libcurl keeps only the pointer, so the list has to outlive the easy handle's use of it; the
  // destructor frees it last.
  if (list) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
}

PlainFetch::~PlainFetch() {
  if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

int PlainFetch::FetchAll(const std::vector<std::string>& urls, size_t expectedSize) {
  CURL* easy = static_cast<CURL*>(easy_);
  CURLM* multi = static_cast<CURLM*>(multi_);
  if (!easy || !multi) return 0;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body_);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  int good = 0;
  for (const std::string& url : urls) {
    body_.clear();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) continue;
    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      // The end of a transfer is learned from this queue, not from `running`. The result is copied
      // out because the message does not survive curl_multi_remove_handle.
      while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
          done = true;
          result = m->data.result;
        }
      }
      // Sleeps until a socket has work, one second at most; skipped once the page is done, so no
      // wait is added to it.
      if (!done) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // The handle must leave the multi handle before it can be added for the next URL; the
    // connection stays in the multi handle's pool for reuse.
    curl_multi_remove_handle(multi, easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_OK && status == 200 && body_.size() == expectedSize) ++good;
  }
  return good;
}

}  // namespace peers
