// libcurl is opened the first time a program makes a connection or reads an address, not when
// it starts: with the two dozen libraries it brings (TLS, Kerberos, LDAP, SSH, ...) it cost every
// program of the suite about 12 ms before main, and most starts of the settings program, the
// console and the home-screen item never connect. The inet area reaches each libcurl entry
// point it uses through this table, never by linking the library.
#pragma once

#include <curl/curl.h>

namespace nvinet {

struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_version_info) version_info;
  decltype(&::curl_free) free;
  decltype(&::curl_getdate) getdate;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_pause) easy_pause;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_setopt) multi_setopt;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_timeout) multi_timeout;
  decltype(&::curl_multi_fdset) multi_fdset;
};

// The table, the library opened on the first call (from any thread). A library that cannot be
// opened, or lacks an entry point, ends the program with a line that names it and the loader's
// exit code, as the loader itself ended it at its start while the library was linked.
const CurlApi& Curl();

}  // namespace nvinet
