// WinINet: sessions, connections and requests for HTTP, HTTPS and FTP, with the handheld's names,
// flags, option numbers and error codes.
//
// - Handles (HINTERNET) form a tree: session, connection, request (or FTP file). A child uses its
//   parent's settings unless it has its own. InternetCloseHandle (or CloseHandle) closes one;
//   closing a handle while another thread is blocked in a call on it, or on one of its
//   children, makes that call return FALSE with ERROR_INTERNET_OPERATION_CANCELLED at once, and
//   every later call on the children fails the same way. A thread asked to stop has its
//   blocked call cut short likewise.
// - Nothing is cached: no page is ever read from or written to a cache (DeleteUrlCacheEntryW
//   finds no entry).
// - Certificates are always checked: an https server must present a certificate the host
//   trusts for its name. Whether a request is secure follows INTERNET_FLAG_SECURE (an https URL
//   sets it), whatever the port.
// - A request follows redirects (at most 10, never from https to http) unless
//   INTERNET_FLAG_NO_AUTO_REDIRECT is given.
// - Proxies are HTTP proxies with Basic authentication. INTERNET_OPEN_TYPE_PRECONFIG uses the
//   device's proxy settings (HKEY_LOCAL_MACHINE "Platform" "Proxy" and "ProxyBypass"; none by
//   default). A proxy that wants authentication answers 407, which the request reports as its
//   status; it is never retried on its own. FTP never goes through a proxy.
// - HttpSendRequestW returns once the answer's status and headers have arrived; the body is
//   then read as it arrives: InternetReadFile returns what has arrived so far (at least one
//   byte), and TRUE with 0 bytes at the end of the data.
#pragma once

#include "platform/base/types.h"
#include "platform/files/files.h"
#include "platform/kernel/deadline.h"

typedef LPVOID HINTERNET;
typedef HINTERNET* LPHINTERNET;
typedef WORD INTERNET_PORT;

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

// InternetOpenW access types.
#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3

// InternetConnectW services.
#define INTERNET_SERVICE_FTP 1
#define INTERNET_SERVICE_HTTP 3

// Flags of connections and requests.
#define INTERNET_FLAG_RELOAD 0x80000000
#define INTERNET_FLAG_PASSIVE 0x08000000
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000
#define INTERNET_FLAG_DONT_CACHE INTERNET_FLAG_NO_CACHE_WRITE
#define INTERNET_FLAG_SECURE 0x00800000
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000
#define INTERNET_FLAG_NO_COOKIES 0x00080000
#define INTERNET_FLAG_NO_UI 0x00000200
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100
#define FTP_TRANSFER_TYPE_UNKNOWN 0x00000000
#define FTP_TRANSFER_TYPE_ASCII 0x00000001
#define FTP_TRANSFER_TYPE_BINARY 0x00000002
#define INTERNET_FLAG_TRANSFER_ASCII FTP_TRANSFER_TYPE_ASCII
#define INTERNET_FLAG_TRANSFER_BINARY FTP_TRANSFER_TYPE_BINARY

// Options (InternetSetOptionW / InternetQueryOptionW). Time-outs are DWORDs of milliseconds
// (0 or 0xFFFFFFFF: no limit); the defaults are 60000 for connecting and 30000 for the others.
// Text options take a text and its length in characters (the terminator may be counted).
#define INTERNET_OPTION_CONNECT_TIMEOUT 2
#define INTERNET_OPTION_SEND_TIMEOUT 5
#define INTERNET_OPTION_CONTROL_SEND_TIMEOUT INTERNET_OPTION_SEND_TIMEOUT
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6
#define INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT INTERNET_OPTION_RECEIVE_TIMEOUT
#define INTERNET_OPTION_DATA_SEND_TIMEOUT 7
#define INTERNET_OPTION_DATA_RECEIVE_TIMEOUT 8
#define INTERNET_OPTION_USERNAME 28
#define INTERNET_OPTION_PASSWORD 29
#define INTERNET_OPTION_USER_AGENT 41
#define INTERNET_OPTION_PROXY_USERNAME 43
#define INTERNET_OPTION_PROXY_PASSWORD 44
// Query only, on a request that has been sent: its connection's socket, a socket handle of the
// sockets area (platform/net/winsock.h) on which options can be set, and which can be shut down
// and closed (closing it shuts the connection down; the request keeps ownership).
#define INTERNET_OPTION_DIAGNOSTIC_SOCKET_INFO 67
// The suite's own: the most bytes of a body a request or FTP file takes, counted as they come
// out of any decoding of the answer (a DWORD; 0, the default, for no limit). Once passed, the
// transfer stops at once: what came within the limit is read, then InternetReadFile fails with
// ERROR_FILE_TOO_LARGE. So an answer that is small on the wire but decodes into gigabytes costs
// no more than the limit in memory and work.
#define INTERNET_OPTION_BODY_LIMIT 0x10001

typedef struct {
  DWORD_PTR Socket;
  DWORD SourcePort;
  DWORD DestPort;
  DWORD Flags;
} INTERNET_DIAGNOSTIC_SOCKET_INFO, *LPINTERNET_DIAGNOSTIC_SOCKET_INFO;

#define IDSI_FLAG_KEEP_ALIVE 0x00000001
#define IDSI_FLAG_SECURE 0x00000002
#define IDSI_FLAG_PROXY 0x00000004
#define IDSI_FLAG_TUNNEL 0x00000008

// HttpQueryInfoW levels and modifiers. Text answers are in UTF-16 with one character per byte
// received; *lpdwBufferLength is in bytes: on success the length written without the
// terminator, with ERROR_INSUFFICIENT_BUFFER the size needed with it.
#define HTTP_QUERY_CONTENT_TYPE 1
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_CONTENT_LANGUAGE 6
#define HTTP_QUERY_DATE 9
#define HTTP_QUERY_EXPIRES 10
#define HTTP_QUERY_LAST_MODIFIED 11
#define HTTP_QUERY_PRAGMA 17
#define HTTP_QUERY_VERSION 18
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_STATUS_TEXT 20
#define HTTP_QUERY_RAW_HEADERS 21
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_CONNECTION 23
#define HTTP_QUERY_CONTENT_ENCODING 29
#define HTTP_QUERY_LOCATION 33
#define HTTP_QUERY_SERVER 37
#define HTTP_QUERY_WWW_AUTHENTICATE 40
#define HTTP_QUERY_PROXY_AUTHENTICATE 41
#define HTTP_QUERY_ACCEPT_RANGES 42
#define HTTP_QUERY_SET_COOKIE 43
#define HTTP_QUERY_CACHE_CONTROL 49
#define HTTP_QUERY_ETAG 54
#define HTTP_QUERY_TRANSFER_ENCODING 63
#define HTTP_QUERY_CUSTOM 65535  // the buffer holds the header's name on input
#define HTTP_QUERY_FLAG_REQUEST_HEADERS 0x80000000
#define HTTP_QUERY_FLAG_SYSTEMTIME 0x40000000
#define HTTP_QUERY_FLAG_NUMBER 0x20000000
#define HTTP_QUERY_MODIFIER_FLAGS_MASK 0xF0000000
#define HTTP_QUERY_HEADER_MASK 0x0000FFFF

// HttpAddRequestHeadersW modifiers. Without REPLACE or ADD_IF_NEW a header is added, unless the
// request already carries the very same line.
#define HTTP_ADDREQ_FLAG_ADD_IF_NEW 0x10000000
#define HTTP_ADDREQ_FLAG_ADD 0x20000000
#define HTTP_ADDREQ_FLAG_REPLACE 0x80000000

// HttpSendRequestExW.
typedef struct _INTERNET_BUFFERSW {
  DWORD dwStructSize;
  struct _INTERNET_BUFFERSW* Next;
  LPCWSTR lpcszHeader;
  DWORD dwHeadersLength;
  DWORD dwHeadersTotal;
  LPVOID lpvBuffer;
  DWORD dwBufferLength;
  DWORD dwBufferTotal;  // the body's total length, written with InternetWriteFile
  DWORD dwOffsetLow;
  DWORD dwOffsetHigh;
} INTERNET_BUFFERSW, *LPINTERNET_BUFFERSW;

// Error codes, with the handheld's numbers.
#ifndef ERROR_FILE_TOO_LARGE
#define ERROR_FILE_TOO_LARGE 223L
#endif
#define INTERNET_ERROR_BASE 12000
#define ERROR_INTERNET_OUT_OF_HANDLES 12001L
#ifndef ERROR_INTERNET_TIMEOUT
#define ERROR_INTERNET_TIMEOUT 12002L
#endif
#define ERROR_INTERNET_EXTENDED_ERROR 12003L
#define ERROR_INTERNET_INTERNAL_ERROR 12004L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_INVALID_OPTION 12009L
#define ERROR_INTERNET_BAD_OPTION_LENGTH 12010L
#define ERROR_INTERNET_OPTION_NOT_SETTABLE 12011L
#define ERROR_INTERNET_INCORRECT_PASSWORD 12014L
#define ERROR_INTERNET_LOGIN_FAILURE 12015L
#define ERROR_INTERNET_INVALID_OPERATION 12016L
#define ERROR_INTERNET_OPERATION_CANCELLED 12017L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019L
#define ERROR_INTERNET_ITEM_NOT_FOUND 12028L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_CONNECTION_RESET 12031L
#define ERROR_INTERNET_INVALID_PROXY_REQUEST 12033L
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037L
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038L
#define ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR 12040L
#define ERROR_INTERNET_INVALID_CA 12045L
#define ERROR_INTERNET_SEC_CERT_ERRORS 12055L
#define ERROR_FTP_TRANSFER_IN_PROGRESS 12110L
#define ERROR_FTP_DROPPED 12111L
#define ERROR_FTP_NO_PASSIVE_MODE 12112L
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_HTTP_INVALID_HEADER 12153L
#define ERROR_HTTP_INVALID_QUERY_REQUEST 12154L
#define ERROR_HTTP_HEADER_ALREADY_EXISTS 12155L
#define ERROR_HTTP_REDIRECT_FAILED 12156L
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157L

// A session. lpszProxy ("host:port", or "http=host:port https=host:port") and lpszProxyBypass
// (names separated by ';' or blanks, '*' wildcards, "<local>" for names without a dot) count for
// INTERNET_OPEN_TYPE_PROXY only.
//
// The suite's own addition: the session's deadline, which every call on the session and on the
// handles below it keeps, whatever the peer does (a connect, a redirect followed, an interim
// 1xx answer, header lines or a body sent a byte at a time). A call that would outlive it ends at
// the deadline with ERROR_INTERNET_TIMEOUT, and so does every later transfer of the session. The
// time-out options still limit the time without a byte inside it.
HINTERNET InternetOpenW(LPCWSTR lpszAgent, DWORD dwAccessType, LPCWSTR lpszProxy,
                        LPCWSTR lpszProxyBypass, DWORD dwFlags, Deadline deadline);
// A connection to a server. For HTTP nothing is sent yet. For FTP the server is reached and
// logged in to at once (anonymous without a user name); a failure gives null with
// ERROR_INTERNET_CANNOT_CONNECT, ERROR_INTERNET_NAME_NOT_RESOLVED, ERROR_INTERNET_TIMEOUT or
// ERROR_INTERNET_LOGIN_FAILURE. INTERNET_INVALID_PORT_NUMBER picks the service's port (443 for
// secure requests).
HINTERNET InternetConnectW(HINTERNET hInternet, LPCWSTR lpszServerName, INTERNET_PORT nServerPort,
                           LPCWSTR lpszUserName, LPCWSTR lpszPassword, DWORD dwService,
                           DWORD dwFlags, DWORD_PTR dwContext);
// A request on an HTTP connection: verb (null: "GET"), object path, version ("HTTP/1.0", or
// null for HTTP/1.1), referrer, accept types (a null-terminated list or null).
HINTERNET HttpOpenRequestW(HINTERNET hConnect, LPCWSTR lpszVerb, LPCWSTR lpszObjectName,
                           LPCWSTR lpszVersion, LPCWSTR lpszReferrer, LPCWSTR* lplpszAcceptTypes,
                           DWORD dwFlags, DWORD_PTR dwContext);
// Header lines separated by CR LF; dwHeadersLength in characters, or (DWORD)-1 for a
// zero-terminated text.
BOOL HttpAddRequestHeadersW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                            DWORD dwModifiers);
// Sends the request (with lpOptional as its body) and waits for the answer's status and
// headers. TRUE whatever the answer's status; FALSE when no answer came, with
// ERROR_INTERNET_CANNOT_CONNECT, ERROR_INTERNET_NAME_NOT_RESOLVED, ERROR_INTERNET_TIMEOUT,
// ERROR_INTERNET_CONNECTION_ABORTED, ERROR_INTERNET_CONNECTION_RESET,
// ERROR_HTTP_INVALID_SERVER_RESPONSE, a certificate error, or
// ERROR_INTERNET_OPERATION_CANCELLED. A request may be sent again.
BOOL HttpSendRequestW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                      LPVOID lpOptional, DWORD dwOptionalLength);
// Sending with a body written in parts: HttpSendRequestExW announces the body's total length
// (lpBuffersIn->dwBufferTotal), InternetWriteFile adds to it, HttpEndRequestW sends the request
// and waits for the answer as HttpSendRequestW does.
BOOL HttpSendRequestExW(HINTERNET hRequest, LPINTERNET_BUFFERSW lpBuffersIn,
                        LPINTERNET_BUFFERSW lpBuffersOut, DWORD dwFlags, DWORD_PTR dwContext);
BOOL InternetWriteFile(HINTERNET hFile, LPCVOID lpBuffer, DWORD dwNumberOfBytesToWrite,
                       LPDWORD lpdwNumberOfBytesWritten);
BOOL HttpEndRequestW(HINTERNET hRequest, LPINTERNET_BUFFERSW lpBuffersOut, DWORD dwFlags,
                     DWORD_PTR dwContext);
// The answer's status and headers. ERROR_HTTP_HEADER_NOT_FOUND for a header the answer lacks
// (or past the last one of that name: *lpdwIndex counts headers of one name from 0 and is
// advanced), ERROR_INTERNET_INCORRECT_HANDLE_STATE before the request was answered.
BOOL HttpQueryInfoW(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer,
                    LPDWORD lpdwBufferLength, LPDWORD lpdwIndex);
// Opens an http, https or ftp URL on a session: the request is sent (GET) or the FTP file
// opened before the handle is returned.
HINTERNET InternetOpenUrlW(HINTERNET hInternet, LPCWSTR lpszUrl, LPCWSTR lpszHeaders,
                           DWORD dwHeadersLength, DWORD dwFlags, DWORD_PTR dwContext);
// Reads the body of a request or an FTP file as it arrives (see the top of this header).
BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                      LPDWORD lpdwNumberOfBytesRead);
BOOL InternetCloseHandle(HINTERNET hInternet);
BOOL InternetSetOptionW(HINTERNET hInternet, DWORD dwOption, LPCVOID lpBuffer, DWORD dwBufferLength);
// *lpdwBufferLength is in bytes; a buffer too small gives ERROR_INSUFFICIENT_BUFFER with the
// size needed.
BOOL InternetQueryOptionW(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer,
                          LPDWORD lpdwBufferLength);
// Opens a file of an FTP connection for reading (GENERIC_READ), binary or ASCII; one file at a
// time per connection (ERROR_FTP_TRANSFER_IN_PROGRESS). A missing file gives
// ERROR_INTERNET_EXTENDED_ERROR. A path beginning with '/' starts at the server's root, any
// other at the login folder.
HINTERNET FtpOpenFileW(HINTERNET hConnect, LPCWSTR lpszFileName, DWORD dwAccess, DWORD dwFlags,
                       DWORD_PTR dwContext);
// There is no cache: FALSE with ERROR_FILE_NOT_FOUND for any URL (ERROR_INVALID_PARAMETER for
// none).
BOOL DeleteUrlCacheEntryW(LPCWSTR lpszUrlName);

// The suite's own addition: a thread that must stay responsive while one of its calls waits for
// the network (one that pumps its window messages) sets a wait hook. Each time a blocking call of
// that thread would sleep for the network, it calls the hook instead, with a handle that is
// signalled once the network has something for the call or the call was woken from another
// thread (its handles closed), and the longest it may sleep; the hook returns after at most that
// long, having waited on the handle beside whatever else it watches, or not at all. The call
// then goes on, and ends at once when its handles were closed meanwhile (also by the hook). The
// hook is the calling thread's alone; the previous one is returned, to be set again afterwards.
// A null fn removes it.
typedef void (*INTERNET_WAIT_HOOK)(void* context, HANDLE network, DWORD timeoutMs);
struct InternetWaitHook {
  INTERNET_WAIT_HOOK fn = nullptr;
  void* context = nullptr;
};
InternetWaitHook InternetSetThreadWaitHook(InternetWaitHook hook);
