// WinINet against real servers on loopback: our HTTP/HTTPS test server, pyftpdlib and tinyproxy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/inet/wininet.h"
#include "platform/kernel/kernel.h"
#include "platform/net/winsock.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"

namespace {

using Clock = std::chrono::steady_clock;

// The sessions' deadline where a test is not about it: beyond any wait of the tests.
const DWORD kSessionMs = 600000;

// The steady clock does not follow changes of the system time, so the time bounds in the tests
// hold; parts of a millisecond are cut off.
long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}


// Owns one Internet handle and closes it at the end of the scope. It cannot be copied, since two
// owners would close the same handle twice. A null handle, as a failed open gives, is left alone.
// Objects declared later go first, so a request is closed before the connection it was opened on.
struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET v) : h(v) {}
  ~Handle() {
    if (h) InternetCloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Lets the object stand where the API wants a plain handle; ownership stays here.
  operator HINTERNET() const { return h; }
};

// Asks for the status as a number, not as text, so the buffer is one DWORD. It works only after a
// successful send; a failed query is recorded as a test failure and gives 0.
DWORD StatusOf(HINTERNET req) {
  DWORD status = 0, size = sizeof status;
  EXPECT_TRUE(HttpQueryInfoW(req, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
  return status;
}

// Reads the body the way the download engine does: 1024-byte chunks until a read returns nothing.
std::string ReadAll(HINTERNET h, BOOL* lastOk = nullptr) {
  std::string body;
  char buf[1024];
  for (;;) {
    DWORD got = 0;
    // A read that succeeds with 0 bytes is the regular end, a read that fails is a broken
    // transfer. Both end the loop, and lastOk tells them apart. What came before a failure is
    // still returned, and the caller finds the reason in GetLastError.
    BOOL ok = InternetReadFile(h, buf, sizeof buf, &got);
    if (!ok || got == 0) {
      if (lastOk) *lastOk = ok;
      break;
    }
    body.append(buf, got);
  }
  return body;
}

// Queries twice: the first call, without a buffer, must fail and report the size needed in bytes;
// the second fetches the text. Sizes are halved because a char16_t takes 2 bytes. For "200" the
// second call leaves 6, so the text is cut to 3 characters and room for a terminator falls off.
std::u16string HeaderText(HINTERNET req, DWORD level) {
  DWORD size = 0;
  EXPECT_FALSE(HttpQueryInfoW(req, level, nullptr, &size, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  std::u16string text(size / 2, u'\0');
  EXPECT_TRUE(HttpQueryInfoW(req, level, text.data(), &size, nullptr));
  text.resize(size / 2);
  return text;
}

// The test framework builds a new fixture for each test, so each one has its own server process,
// session and connection, and what the server counts starts anew. The members go in reverse order:
// connection, session, then the server.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
    // serving peer and valid handles.
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_));
    session_.h = InternetOpenW(u"NimbovaTest/1.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0, Deadline::In(kSessionMs));
    ASSERT_NE(session_.h, nullptr);
    connection_.h = InternetConnectW(session_, u"127.0.0.1", (INTERNET_PORT)port_, nullptr, nullptr,
                                     INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(connection_.h, nullptr);
  }

  // Hands out a plain handle that the caller must own, mostly by wrapping it in a Handle. Nothing
  // is sent yet, so options and headers can still be set on it.
  HINTERNET Open(const char16_t* path, DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE,
                 const char16_t* verb = u"GET") {
    return HttpOpenRequestW(connection_, verb, path, nullptr, nullptr, nullptr, flags, 0);
  }

  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  peers::Peer server_;
  int port_ = 0;
  Handle session_, connection_;
};

// The server's /big page holds the byte i % 251 at position i. A lost or doubled piece of 1024
// bytes would shift that pattern by 20 (1024 = 4 * 251 + 20), so the comparison at the end sees
// it, which a pattern repeating every 256 bytes would hide.
TEST_F(HttpTest, GetReadsBodyInChunksAndReportsTheAnswer) {
  Handle req(Open(u"/big?n=5000"));
  ASSERT_NE(req.h, nullptr);
  // A length of -1 makes the call measure the text up to its terminator.
  ASSERT_TRUE(HttpAddRequestHeadersW(req, u"Pragma: no-cache\r\nAccept: */*\r\n", (DWORD)-1, HTTP_ADDREQ_FLAG_ADD));
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(StatusOf(req), 200u);

  // As text, with the buffer sizing in bytes.
  EXPECT_EQ(HeaderText(req, HTTP_QUERY_STATUS_CODE), u"200");
  EXPECT_EQ(HeaderText(req, HTTP_QUERY_CONTENT_LENGTH), u"5000");
  std::u16string raw = HeaderText(req, HTTP_QUERY_RAW_HEADERS_CRLF);
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(raw.rfind(u"HTTP/1.", 0), 0u);
  EXPECT_NE(raw.find(u"Content-Length: 5000\r\n"), std::u16string::npos);
  // The raw headers keep the empty line that closes them, so the text ends in two line breaks.
  EXPECT_EQ(raw.substr(raw.size() - 4), u"\r\n\r\n");

  // Chunks of at most 1024 bytes until a read returns nothing; the end stays the end.
  std::string body;
  char buf[1024];
  DWORD got = 0;
  int reads = 0;
  while (InternetReadFile(req, buf, sizeof buf, &got) && got > 0) {
    EXPECT_LE(got, 1024u);
    body.append(buf, got);
    ++reads;
  }
  // 5000 bytes need at least 5 reads of 1024 (4 * 1024 = 4096); more are allowed, since a read may
  // return less than asked for.
  EXPECT_GE(reads, 5);
  ASSERT_EQ(body.size(), 5000u);
  for (size_t i = 0; i < body.size(); ++i) ASSERT_EQ((unsigned char)body[i], i % 251) << i;
  EXPECT_TRUE(InternetReadFile(req, buf, sizeof buf, &got));
  EXPECT_EQ(got, 0u);
}

// Requests of HTTP/1.1 to one server go over one kept connection, one after another; a request
// closed before its answer was read leaves its connection and nothing else behind, and the next
// request gets a whole answer of its own over a new one.
TEST_F(HttpTest, RequestsKeepTheirConnectionForTheNextOne) {
  // The body is read to its end before the handle closes on return, which leaves the connection
  // free for the next request.
  auto get = [this](const char16_t* path) {
    Handle req(HttpOpenRequestW(connection_, u"GET", path, u"HTTP/1.1", nullptr, nullptr,
                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION, 0));
    EXPECT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0)) << GetLastError();
    return ReadAll(req);
  };
  EXPECT_EQ(get(u"/hello"), "Hello, world");
  EXPECT_EQ(get(u"/big?n=5000").size(), 5000u);
  // The number counts the connection that carries this very request, so "1" means all three
  // requests shared it.
  EXPECT_EQ(get(u"/connections"), "1");

  {
    // The answer is bigger than what is read of it before the handle goes.
    Handle half(HttpOpenRequestW(connection_, u"GET", u"/big?n=400000", u"HTTP/1.1", nullptr, nullptr,
                                 INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION, 0));
    // Only 1024 of the 400000 bytes are read before the handle closes. The rest of the answer
    // would stand in the way of a next one, so this connection cannot be used again.
    ASSERT_TRUE(HttpSendRequestW(half, nullptr, 0, nullptr, 0)) << GetLastError();
    char buf[1024];
    DWORD got = 0;
    ASSERT_TRUE(InternetReadFile(half, buf, sizeof buf, &got));
    EXPECT_EQ(got, 1024u);
  }
  std::string whole = get(u"/big?n=5000");
  ASSERT_EQ(whole.size(), 5000u);
  for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ((unsigned char)whole[i], i % 251) << i;
  // One connection was given up with the half-read answer and one new one carried both requests
  // since, which makes 2.
  EXPECT_EQ(get(u"/connections"), "2");
}

// Runs a table of paths, each with the flags, status and body expected. Error statuses such as 404
// or 500 are answers like others: the send succeeds and the body can be read.
TEST_F(HttpTest, StatusesAreReportedAndRedirectsFollowed) {
  struct Case {
    const char16_t* path;
    DWORD flags;
    DWORD status;
    const char* body;
  } cases[] = {
      {u"/hello", 0, 200, "Hello, world"},
      {u"/status/301", 0, 200, "Hello, world"},  // followed
      {u"/status/301", INTERNET_FLAG_NO_AUTO_REDIRECT, 301, "status 301"},
      {u"/status/304", 0, 304, ""},
      {u"/status/403", 0, 403, "status 403"},
      {u"/status/404", 0, 404, "status 404"},
      {u"/status/500", 0, 500, "status 500"},
      {u"/empty", 0, 200, ""},
  };
  for (const Case& c : cases) {
    // Copies the path one character at a time into a narrow string for the failure message, which
    // works because the paths are plain ASCII.
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    Handle req(Open(c.path, INTERNET_FLAG_RELOAD | c.flags));
    ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0)) << GetLastError();
    EXPECT_EQ(StatusOf(req), c.status);
    EXPECT_EQ(ReadAll(req), c.body);
  }
  // The target of a redirect can be read only when it is not followed; otherwise the headers are
  // those of the final answer.
  Handle req(Open(u"/status/301", INTERNET_FLAG_NO_AUTO_REDIRECT));
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  EXPECT_EQ(HeaderText(req, HTTP_QUERY_LOCATION), u"/hello");
}

TEST_F(HttpTest, HeaderQueries) {
  Handle req(Open(u"/lastmod"));
  DWORD size = 64;
  char16_t buf[32];
  // Before the send there is no answer to ask about, which is reported as a wrong state and not as
  // a missing header.
  EXPECT_FALSE(HttpQueryInfoW(req, HTTP_QUERY_STATUS_CODE, buf, &size, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));

  SYSTEMTIME st = {};
  size = sizeof st;
  // With this flag the date comes parsed into a SYSTEMTIME, not as text. Its days of the week
  // count from Sunday as 0, so the Saturday of this answer is 6.
  ASSERT_TRUE(HttpQueryInfoW(req, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &st, &size, nullptr));
  EXPECT_EQ(st.wYear, 2011);
  EXPECT_EQ(st.wMonth, 9);
  EXPECT_EQ(st.wDay, 3);
  EXPECT_EQ(st.wDayOfWeek, 6);
  EXPECT_EQ(st.wHour, 5);
  EXPECT_EQ(st.wMinute, 28);
  EXPECT_EQ(st.wSecond, 32);
  EXPECT_EQ(HeaderText(req, HTTP_QUERY_LAST_MODIFIED), u"Sat, 03 Sep 2011 05:28:32 GMT");

  // A header the answer lacks, and the index past the last one of a name.
  size = sizeof buf;
  EXPECT_FALSE(HttpQueryInfoW(req, HTTP_QUERY_LOCATION, buf, &size, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_HTTP_HEADER_NOT_FOUND);
  // The index goes in and out: 0 asks for the first header of the name, and success moves it to 1.
  // The next query with 1 finds no second Content-Length and fails.
  DWORD index = 0;
  size = sizeof buf;
  ASSERT_TRUE(HttpQueryInfoW(req, HTTP_QUERY_CONTENT_LENGTH, buf, &size, &index));
  EXPECT_EQ(std::u16string(buf, size / 2), u"5");
  EXPECT_EQ(index, 1u);
  // The size is also changed by each call, so it is set back to the buffer's full size before the
  // next one.
  size = sizeof buf;
  EXPECT_FALSE(HttpQueryInfoW(req, HTTP_QUERY_CONTENT_LENGTH, buf, &size, &index));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_HTTP_HEADER_NOT_FOUND);

  // Any header by name, and a number too small a buffer for.
  std::u16string name = u"last-modified";
  char16_t custom[64];
  // The buffer carries the header's name in and its value out. The name is copied with its
  // terminator: 13 characters and 1 more, 28 bytes.
  memcpy(custom, name.c_str(), (name.size() + 1) * 2);
  size = sizeof custom;
  ASSERT_TRUE(HttpQueryInfoW(req, HTTP_QUERY_CUSTOM, custom, &size, nullptr));
  EXPECT_EQ(std::u16string(custom, size / 2), u"Sat, 03 Sep 2011 05:28:32 GMT");
  // A number needs 4 bytes and a WORD has 2, so the call fails and reports the 4 bytes needed.
  WORD small = 0;
  size = sizeof small;
  EXPECT_FALSE(HttpQueryInfoW(req, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &small, &size, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 4u);
}

// An answer to HEAD may announce the length of a body that never follows. The read must therefore
// end at once with nothing, not wait for the announced bytes.
TEST_F(HttpTest, HeadReportsHeadersWithoutBody) {
  Handle req(HttpOpenRequestW(connection_, u"HEAD", u"/lastmod", u"HTTP/1.0", nullptr, nullptr,
                              INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION, 0));
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  EXPECT_EQ(StatusOf(req), 200u);
  SYSTEMTIME st = {};
  DWORD size = sizeof st;
  EXPECT_TRUE(HttpQueryInfoW(req, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &st, &size, nullptr));
  EXPECT_EQ(st.wYear, 2011);
  EXPECT_EQ(ReadAll(req), "");
}

// Covers the two ways a body ends without a Content-Length: by the close of the connection, and by
// the last chunk. In both, lastOk must be TRUE, so the end counts as regular and not as a broken
// transfer.
TEST_F(HttpTest, BodiesWithoutLengthAndInChunks) {
  Handle a(Open(u"/nolength"));
  ASSERT_TRUE(HttpSendRequestW(a, nullptr, 0, nullptr, 0));
  DWORD size = 64;
  char16_t buf[32];
  EXPECT_FALSE(HttpQueryInfoW(a, HTTP_QUERY_CONTENT_LENGTH, buf, &size, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_HTTP_HEADER_NOT_FOUND);
  BOOL lastOk = FALSE;
  EXPECT_EQ(ReadAll(a, &lastOk), "no length given");
  EXPECT_TRUE(lastOk);

  Handle b(Open(u"/chunked"));
  ASSERT_TRUE(HttpSendRequestW(b, nullptr, 0, nullptr, 0));
  // The chunk framing must be gone from what is read: 7 letters and 3000 times "h", 3007 bytes,
  // which also takes more than one read of 1024.
  EXPECT_EQ(ReadAll(b, &lastOk), "abcdefg" + std::string(3000, 'h'));
  EXPECT_TRUE(lastOk);
}

TEST_F(HttpTest, LargePageArrivesWhole) {
  // 3 MiB and 17 bytes, 3145745 in all, so the last read cannot be a full 1024.
  const size_t n = 3 * 1024 * 1024 + 17;
  Handle req(Open((u"/big?n=" + nvtext::FromUtf8(std::to_string(n))).c_str()));
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  std::string body = ReadAll(req);
  ASSERT_EQ(body.size(), n);
  // Samples one byte in 4093 to keep the check short. The steps do not land on the last byte, so
  // that one is checked by itself.
  for (size_t i = 0; i < n; i += 4093) ASSERT_EQ((unsigned char)body[i], i % 251) << i;
  EXPECT_EQ((unsigned char)body[n - 1], (n - 1) % 251);
}

// A reader's buffer smaller or larger than what the connection has at once, down to one byte
// and up to more than the whole page: the page arrives whole and in order.
TEST_F(HttpTest, ReadsOfEverySizeGetThePageInOrder) {
  const size_t n = 300000;  // beyond what a request buffers before it waits for its reader
  // The sizes run from one byte to 400000, more than the page's 300000. Even the largest buffer
  // may be filled only in part by a call, so the loop goes on until a read gives nothing.
  for (size_t size : {(size_t)1, (size_t)1000, (size_t)70000, (size_t)400000}) {
    SCOPED_TRACE(size);
    Handle req(Open(u"/big?n=300000"));
    ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
    std::string buffer(size, '\0'), body;
    DWORD got = 0;
    while (InternetReadFile(req, buffer.data(), (DWORD)size, &got) && got > 0) {
      ASSERT_LE(got, size);
      body.append(buffer.data(), got);
    }
    ASSERT_EQ(body.size(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ((unsigned char)body[i], i % 251) << i;
  }
}

// A thread's wait hook: what a blocking call waits for is handed to it as a handle, which the
// answer's arrival signals (the call does not wait out its slice), and a close from another
// thread wakes it at once.
struct HookRecord {
  // The counter is atomic because the record can be reached from more than one thread.
  std::atomic<int> calls{0};
  // A static function, because the hook is a plain function pointer; the record comes back through
  // context. The wait ends when the handle is signalled or the time is up, and the blocking call
  // then goes on by itself.
  static void Wait(void* context, HANDLE network, DWORD timeoutMs) {
    static_cast<HookRecord*>(context)->calls++;
    WaitForSingleObject(network, timeoutMs);
  }
};

TEST_F(HttpTest, AWaitHookSleepsOnTheNetworkAndIsWokenByAClose) {
  HookRecord record;
  // Setting a hook returns the one it replaces, here none, which is kept to be put back at the
  // end.
  InternetWaitHook before = InternetSetThreadWaitHook(InternetWaitHook{&HookRecord::Wait, &record});
  EXPECT_EQ(before.fn, nullptr);

  Handle slow(Open(u"/slow?ms=300"));
  auto start = Clock::now();
  ASSERT_TRUE(HttpSendRequestW(slow, nullptr, 0, nullptr, 0));
  // The server answers after 300 ms, so 900 leaves 600 for slow scheduling, while the call count
  // below shows that the hook was really used.
  EXPECT_LT(MsSince(start), 900);
  EXPECT_GE(record.calls.load(), 1);
  EXPECT_EQ(ReadAll(slow), "slow");

  // A plain handle, because the other thread closes it; a Handle would close it a second time.
  HINTERNET stalled = Open(u"/stall-headers");
  std::thread closer([stalled] {
    Sleep(300);
    InternetCloseHandle(stalled);
  });
  start = Clock::now();
  // The server sends no headers here, so this call would stay blocked if the other thread did not
  // close the handle.
  EXPECT_FALSE(HttpSendRequestW(stalled, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_OPERATION_CANCELLED);
  closer.join();
  // 300 ms pass before the close, and at most 500 more may pass until the send has returned.
  EXPECT_LT(MsSince(start), 300 + 500);

  // The record lives on this function's stack, so the hook must be taken off the thread before the
  // function returns. The hook that comes back is checked by its context to be the one set above.
  InternetWaitHook ours = InternetSetThreadWaitHook(before);
  EXPECT_EQ(ours.context, &record);
  // Another thread has no hook of its own.
  std::thread other([this] {
    Handle req(Open(u"/hello"));
    EXPECT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  });
  const int callsBefore = record.calls.load();
  other.join();
  EXPECT_EQ(record.calls.load(), callsBefore);
}

TEST_F(HttpTest, PostSendsTheBody) {
  Handle a(Open(u"/echo", INTERNET_FLAG_RELOAD, u"POST"));
  // The /echo page returns the body it received, so comparing the answer with data checks what
  // went over the wire.
  std::string data = "city=Berlin&units=metric";
  ASSERT_TRUE(HttpSendRequestW(a, u"Content-Type: application/x-www-form-urlencoded\r\n", (DWORD)-1,
                               data.data(), (DWORD)data.size()));
  EXPECT_EQ(StatusOf(a), 200u);
  EXPECT_EQ(ReadAll(a), data);

  // The same through HttpSendRequestEx, InternetWriteFile and HttpEndRequest.
  Handle b(Open(u"/echo", INTERNET_FLAG_RELOAD, u"POST"));
  INTERNET_BUFFERSW in = {};
  in.dwStructSize = sizeof in;
  // The whole length is announced before any of it is written. The two writes below must add up to
  // it: 10 and 14 bytes make the 24 of data.
  in.dwBufferTotal = (DWORD)data.size();
  ASSERT_TRUE(HttpSendRequestExW(b, &in, nullptr, 0, 0));
  DWORD written = 0;
  ASSERT_TRUE(InternetWriteFile(b, data.data(), 10, &written));
  EXPECT_EQ(written, 10u);
  ASSERT_TRUE(InternetWriteFile(b, data.data() + 10, (DWORD)data.size() - 10, &written));
  // Ends the body and takes in the server's answer, so the status can be asked for only after this
  // call.
  ASSERT_TRUE(HttpEndRequestW(b, nullptr, 0, 0));
  EXPECT_EQ(StatusOf(b), 200u);
  EXPECT_EQ(ReadAll(b), data);
}

TEST_F(HttpTest, RequestHeadersAsSent) {
  // The /headers page answers with the request's headers as the server got them, one to a line, so
  // the checks below see what was sent and not what was set.
  Handle req(HttpOpenRequestW(connection_, u"GET", u"/headers", nullptr, nullptr, nullptr,
                              INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE, 0));
  ASSERT_TRUE(HttpAddRequestHeadersW(req, u"Accept: */*\r\nX-Test: one\r\n", (DWORD)-1, HTTP_ADDREQ_FLAG_ADD));
  // The same line again is not doubled; a proxy's credentials never go to a server directly.
  ASSERT_TRUE(HttpAddRequestHeadersW(req, u"X-Test: one\r\n", (DWORD)-1, HTTP_ADDREQ_FLAG_ADD));
  ASSERT_TRUE(HttpAddRequestHeadersW(req, u"Proxy-Authorization: Basic dTpw\r\n", (DWORD)-1, HTTP_ADDREQ_FLAG_ADD));
  // ADD_IF_NEW goes by the name alone: X-Test is there already, so a different value is refused as
  // well, and "one" stays.
  EXPECT_FALSE(HttpAddRequestHeadersW(req, u"X-Test: two", (DWORD)-1, HTTP_ADDREQ_FLAG_ADD_IF_NEW));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_HTTP_HEADER_ALREADY_EXISTS);
  EXPECT_FALSE(HttpAddRequestHeadersW(req, u"no colon here", (DWORD)-1, HTTP_ADDREQ_FLAG_ADD));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_HTTP_INVALID_HEADER);
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  std::string echoed = ReadAll(req);
  // The agent's name is the one given to InternetOpenW in SetUp.
  EXPECT_NE(echoed.find("User-Agent: NimbovaTest/1.0\n"), std::string::npos) << echoed;
  EXPECT_NE(echoed.find("Accept: */*\n"), std::string::npos) << echoed;
  EXPECT_NE(echoed.find("Pragma: no-cache\n"), std::string::npos) << echoed;
  // The first and the last match are at the same place, so the line does not appear twice.
  EXPECT_EQ(echoed.find("X-Test: one\n"), echoed.rfind("X-Test: one\n")) << echoed;
  EXPECT_EQ(echoed.find("Proxy-Authorization"), std::string::npos) << echoed;
}

// A kept connection's next request keeps none of the last one's settings: each request sends
// what it was given, whether the one before set one thing more, or the same.
TEST_F(HttpTest, ARequestCarriesNothingOfTheOneBefore) {
  // Sends one request to /headers and returns what the server saw. A null referrer or extra leaves
  // that setting out.
  auto echo = [this](LPCWSTR verb, LPCWSTR referrer, LPCWSTR extra) {
    Handle req(HttpOpenRequestW(connection_, verb, u"/headers", nullptr, referrer, nullptr, INTERNET_FLAG_RELOAD, 0));
    if (extra) {
      EXPECT_TRUE(HttpAddRequestHeadersW(req, extra, (DWORD)-1, HTTP_ADDREQ_FLAG_ADD));
    }
    EXPECT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
    return ReadAll(req);
  };
  // A request with nothing extra. The User-Agent check shows that an answer came at all; without
  // it, an empty text would pass the two checks for absent headers.
  auto expectBare = [&echo] {
    std::string bare = echo(u"GET", nullptr, nullptr);
    EXPECT_NE(bare.find("User-Agent: NimbovaTest/1.0\n"), std::string::npos) << bare;
    EXPECT_EQ(bare.find("Referer"), std::string::npos) << bare;
    EXPECT_EQ(bare.find("X-Test"), std::string::npos) << bare;
  };
  // Twice in a row: the first request follows none, the second follows one with the same settings.
  expectBare();
  expectBare();
  std::string referred = echo(u"GET", u"http://from.example/", nullptr);
  EXPECT_NE(referred.find("Referer: http://from.example/\n"), std::string::npos) << referred;
  expectBare();
  std::string extra = echo(u"GET", nullptr, u"X-Test: one\r\n");
  EXPECT_NE(extra.find("X-Test: one\n"), std::string::npos) << extra;
  expectBare();
  // HEAD has no body to read. If that setting stayed on the connection, the next GET would come
  // back empty and fail its User-Agent check.
  EXPECT_EQ(echo(u"HEAD", nullptr, nullptr), "");
  expectBare();
}

TEST_F(HttpTest, ServerCredentialsFromTheConnection) {
  // The credentials are given when connecting; the request opened on this connection gets them
  // without any call of its own.
  Handle conn(InternetConnectW(session_, u"127.0.0.1", (INTERNET_PORT)port_, u"user", u"secret",
                               INTERNET_SERVICE_HTTP, 0, 0));
  Handle req(HttpOpenRequestW(conn, nullptr, u"/auth", nullptr, nullptr, nullptr, 0, 0));
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  EXPECT_EQ(StatusOf(req), 200u);
  EXPECT_EQ(ReadAll(req), "welcome");

  // The fixture's connection was opened without credentials. That it gets 401 also shows that
  // those above belong to their connection and not to the shared session. The send succeeds, since
  // a refusal is an answer too.
  Handle plain(Open(u"/auth"));
  ASSERT_TRUE(HttpSendRequestW(plain, nullptr, 0, nullptr, 0));
  EXPECT_EQ(StatusOf(plain), 401u);
}

TEST_F(HttpTest, TimeoutsAreOptionsOfTheHandles) {
  // Defaults, a value set on the connection seen by its new request, and the request's own.
  DWORD v = 0, size = sizeof v;
  // Read from the session before anything is set, so this is the default of 60 seconds.
  ASSERT_TRUE(InternetQueryOptionW(session_, INTERNET_OPTION_CONNECT_TIMEOUT, &v, &size));
  EXPECT_EQ(v, 60000u);
  DWORD timeout = 400;
  // Set before the request is opened, so the new request starts with these values.
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                       INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
    ASSERT_TRUE(InternetSetOptionW(connection_, option, &timeout, sizeof timeout));
  Handle req(Open(u"/stall-headers"));
  size = sizeof v;
  ASSERT_TRUE(InternetQueryOptionW(req, INTERNET_OPTION_RECEIVE_TIMEOUT, &v, &size));
  EXPECT_EQ(v, 400u);
  // 2 bytes are too few for a DWORD, so the query must fail and not return half a number.
  size = 2;
  EXPECT_FALSE(InternetQueryOptionW(req, INTERNET_OPTION_RECEIVE_TIMEOUT, &v, &size));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

  // A slow answer within the time-out arrives.
  Handle slow(Open(u"/slow?ms=200"));
  // 200 ms of waiting stay below the 400 ms taken over from the connection.
  ASSERT_TRUE(HttpSendRequestW(slow, nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(ReadAll(slow), "slow");

  // No answer within the receive time-out.
  auto start = Clock::now();
  EXPECT_FALSE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_TIMEOUT);
  // The lower bound shows that the call really waited and did not fail at once; 350 in place of
  // 400 leaves room for coarse timers. The upper bound leaves room for a busy machine.
  EXPECT_GE(MsSince(start), 350);
  EXPECT_LT(MsSince(start), 3000);

  // Headers come, then the body stalls: the data time-out ends the read, keeping what came.
  Handle stall(Open(u"/stall"));
  DWORD dataTimeout = 300;
  // Set on the request itself, where 300 ms replace the 400 ms it got from the connection.
  ASSERT_TRUE(InternetSetOptionW(stall, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &dataTimeout, sizeof dataTimeout));
  ASSERT_TRUE(HttpSendRequestW(stall, nullptr, 0, nullptr, 0));
  char buf[1024];
  DWORD got = 0;
  ASSERT_TRUE(InternetReadFile(stall, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "first");
  start = Clock::now();
  // The 5 bytes of "first" were handed out by the read before, so this one finds nothing and waits
  // until the data time-out.
  EXPECT_FALSE(InternetReadFile(stall, buf, sizeof buf, &got));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_TIMEOUT);
  EXPECT_GE(MsSince(start), 250);
  EXPECT_LT(MsSince(start), 3000);
}

TEST_F(HttpTest, ClosingTheHandleFromAnotherThreadCancelsABlockedRead) {
  Handle conn(InternetConnectW(session_, u"127.0.0.1", (INTERNET_PORT)port_, nullptr, nullptr,
                               INTERNET_SERVICE_HTTP, 0, 0));
  // A plain handle, because closing it is what the test does, from this thread while another one
  // reads.
  HINTERNET req = HttpOpenRequestW(conn, nullptr, u"/stall", nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  // What has arrived is handed on at once, though the page is not complete.
  char buf[1024];
  DWORD got = 0;
  ASSERT_TRUE(InternetReadFile(req, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "first");

  HANDLE blocked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> error{0};
  // Starts as TRUE, with the error at 0, so a thread that never wrote its outcome would fail the
  // checks.
  std::atomic<BOOL> result{TRUE};
  std::thread reader([&] {
    char b[1024];
    DWORD n = 0;
    // Signalled before the read, since a thread cannot report from inside a blocked call; the
    // short sleep below covers the gap.
    SetEvent(blocked);
    result = InternetReadFile(req, b, sizeof b, &n);
    // The last error belongs to each thread, so the reader must fetch its own right after the call
    // and pass it on.
    error = GetLastError();
  });
  ASSERT_EQ(WaitForSingleObject(blocked, 5000), (DWORD)WAIT_OBJECT_0);
  Sleep(100);  // let the reader enter its wait
  auto start = Clock::now();
  EXPECT_TRUE(InternetCloseHandle(req));
  // The outcome may be checked only after the join. A close that did not wake the reader would
  // leave this waiting.
  reader.join();
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_FALSE(result.load());
  EXPECT_EQ(error.load(), (DWORD)ERROR_INTERNET_OPERATION_CANCELLED);
  CloseHandle(blocked);

  // Closing a parent cancels a send blocked on a child.
  HINTERNET session = InternetOpenW(u"t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0, Deadline::In(kSessionMs));
  HINTERNET c2 = InternetConnectW(session, u"127.0.0.1", (INTERNET_PORT)port_, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  // The three handles are plain ones, because the session is closed first, the reverse of the
  // order Handle objects would take.
  HINTERNET r2 = HttpOpenRequestW(c2, nullptr, u"/stall-headers", nullptr, nullptr, nullptr, 0, 0);
  std::thread sender([&] {
    result = HttpSendRequestW(r2, nullptr, 0, nullptr, 0);
    error = GetLastError();
  });
  Sleep(200);
  start = Clock::now();
  // Only the session is closed; the send runs on a request two levels below it.
  InternetCloseHandle(session);
  sender.join();
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_FALSE(result.load());
  EXPECT_EQ(error.load(), (DWORD)ERROR_INTERNET_OPERATION_CANCELLED);
  // The request's handle is still known after its session is gone, but stays cancelled: a new send
  // fails in the same way. It and the connection are still closed one by one below.
  EXPECT_FALSE(HttpSendRequestW(r2, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_OPERATION_CANCELLED);
  InternetCloseHandle(r2);
  InternetCloseHandle(c2);
}

// What the test and its thread share. It lies on the test's stack, so the thread must have ended
// before the test returns.
struct StopArgs {
  HINTERNET req;
  HANDLE blocked;
  DWORD error;
};

// Reads twice: the first read takes what has arrived, so the event says that the body is under
// way, and the second has nothing to take and blocks. Its error is stored for the test, 0 if it
// succeeded.
DWORD StalledReader(LPVOID p) {
  auto* a = static_cast<StopArgs*>(p);
  char buf[256];
  DWORD got = 0;
  InternetReadFile(a->req, buf, sizeof buf, &got);  // "first"
  SetEvent(a->blocked);
  BOOL ok = InternetReadFile(a->req, buf, sizeof buf, &got);
  a->error = ok ? 0 : GetLastError();
  return 0;
}

// Stops a thread that is blocked in a read. Here TerminateThread asks the thread to stop: the
// blocked read fails and the thread runs on to its own end.
TEST_F(HttpTest, AStopRequestCutsABlockedReadShort) {
  Handle req(Open(u"/stall"));
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  StopArgs args{req, CreateEventW(nullptr, TRUE, FALSE, nullptr), 0};
  HANDLE thread = CreateThread(nullptr, 0, &StalledReader, &args, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(args.blocked, 5000), (DWORD)WAIT_OBJECT_0);
  Sleep(100);
  auto start = Clock::now();
  TerminateThread(thread, 1);
  EXPECT_EQ(WaitForSingleObject(thread, 2000), (DWORD)WAIT_OBJECT_0);
  EXPECT_LT(MsSince(start), 1000);
  // Only the thread's own code writes this value, after its second read has returned. It shows
  // that the thread was not simply cut off inside the call.
  EXPECT_EQ(args.error, (DWORD)ERROR_INTERNET_OPERATION_CANCELLED);
  CloseHandle(thread);
  CloseHandle(args.blocked);
}

TEST_F(HttpTest, TheRequestSocketCanBeShutDown) {
  Handle req(Open(u"/big?n=100000", INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION));
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  INTERNET_DIAGNOSTIC_SOCKET_INFO info = {};
  DWORD size = sizeof info;
  ASSERT_TRUE(InternetQueryOptionW(req, INTERNET_OPTION_DIAGNOSTIC_SOCKET_INFO, &info, &size)) << GetLastError();
  // The port is in the machine's own byte order and compares directly with the number the server
  // printed.
  EXPECT_EQ(info.DestPort, (DWORD)port_);
  SOCKET s = (SOCKET)info.Socket;
  BOOL dontLinger = TRUE;
  // Options and shutdown go through the Winsock calls, so the number handed out must work there as
  // a socket.
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_DONTLINGER, (const char*)&dontLinger, sizeof dontLinger), 0);
  // The body is read to its end first, so the shutdown below takes nothing from it.
  std::string body = ReadAll(req);
  EXPECT_EQ(body.size(), 100000u);
  EXPECT_EQ(shutdown(s, SD_BOTH), 0);
  EXPECT_EQ(closesocket(s), 0);
  // The first close has ended the number's use as a socket, so a second one is refused.
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

  // The request can be sent again; the shut connection is not used.
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0)) << GetLastError();
  EXPECT_EQ(ReadAll(req).size(), 100000u);

  // While the body is still on its way: shutting the socket down ends the read.
  Handle stall(Open(u"/stall"));
  size = sizeof info;
  // Nothing was sent yet, so there is no connection whose socket could be named.
  EXPECT_FALSE(InternetQueryOptionW(stall, INTERNET_OPTION_DIAGNOSTIC_SOCKET_INFO, &info, &size));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  ASSERT_TRUE(HttpSendRequestW(stall, nullptr, 0, nullptr, 0));
  size = sizeof info;
  ASSERT_TRUE(InternetQueryOptionW(stall, INTERNET_OPTION_DIAGNOSTIC_SOCKET_INFO, &info, &size)) << GetLastError();
  s = (SOCKET)info.Socket;
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_DONTLINGER, (const char*)&dontLinger, sizeof dontLinger), 0);
  EXPECT_EQ(shutdown(s, SD_BOTH), 0);
  EXPECT_EQ(closesocket(s), 0);
  auto start = Clock::now();
  BOOL lastOk = TRUE;
  std::string part = ReadAll(stall, &lastOk);  // what had arrived may be lost with the socket
  EXPECT_TRUE(part == "" || part == "first") << part;
  // An end forced by the shutdown must show as a failed read; a success with 0 bytes would make
  // the cut page look complete.
  EXPECT_FALSE(lastOk);
  EXPECT_LT(MsSince(start), 2000);
}

TEST_F(HttpTest, WrongHandlesAndStates) {
  Handle req(Open(u"/hello"));
  char buf[16];
  DWORD got = 0;
  // Opened but not sent, so there is no answer to read: the kind of handle is right and its state
  // is wrong.
  EXPECT_FALSE(InternetReadFile(req, buf, sizeof buf, &got));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // A request needs a connection as its parent, and this is a session. Below, a send is tried on a
  // connection in the same way.
  EXPECT_EQ(HttpOpenRequestW(session_, nullptr, u"/", nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  EXPECT_FALSE(HttpSendRequestW(connection_, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  // A plain handle, because it is closed twice on purpose; the second close must find it gone.
  HINTERNET gone = Open(u"/hello");
  EXPECT_TRUE(InternetCloseHandle(gone));
  EXPECT_FALSE(InternetCloseHandle(gone));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // A live handle of another kind is no Internet handle, and stays open.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_FALSE(InternetCloseHandle(event));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(InternetReadFile(event, buf, sizeof buf, &got));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // Setting and closing the event still work, which shows that the refused calls left it
  // untouched.
  EXPECT_TRUE(SetEvent(event));
  EXPECT_TRUE(CloseHandle(event));
  // No entry for this address is in the cache, and deleting it says so.
  EXPECT_FALSE(DeleteUrlCacheEntryW(u"http://127.0.0.1/hello"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(InternetOpenUrlW(session_, u"gopher://127.0.0.1/x", nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_UNRECOGNIZED_SCHEME);
}

TEST_F(HttpTest, AHeaderLineTooLongIsABadAnswerFromTheServer) {
  // InternetOpenUrlW opens and sends in one call, so the bad answer shows as a null handle and not
  // as a failed send.
  Handle req(InternetOpenUrlW(session_, nvtext::FromUtf8(Url("/long-header")).c_str(), nullptr, 0,
                              INTERNET_FLAG_RELOAD, 0));
  EXPECT_EQ(req.h, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_HTTP_INVALID_SERVER_RESPONSE);
}

// An answer that is no HTTP at all is a bad answer from the server, not a fault of the address.
TEST_F(HttpTest, AnAnswerThatIsNotHttpIsABadAnswerFromTheServer) {
  Handle req(Open(u"/not-http"));
  // Opening succeeds whatever the server will say; the fault can show only in the send.
  ASSERT_NE(req.h, nullptr);
  EXPECT_FALSE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_HTTP_INVALID_SERVER_RESPONSE);
}

// Peers that keep an answer alive a little at a time, each for 25 s or more and never idle for
// long, which would end well if waited for: the session's deadline of 3 s ends every one of
// them, in the answer's headers as in its body, across interim answers and redirects alike.
TEST_F(HttpTest, NothingThePeerSendsOutlivesTheSessionsDeadline) {
  // The pace of each case is part of its path: 200 steps of 500 ms, for example, take 100 seconds.
  // Each pause is short enough that the time-outs for a silent peer, 60 seconds for a connect by
  // default, would not be what ends it.
  const struct {
    const char* what;
    const char16_t* path;
    bool headersCome;  // the answer's headers arrive at once; the body drips
  } cases[] = {
      {"a body of a byte every half second", u"/drip?announce=200&every=500", true},
      {"a header line every half second", u"/drip-headers?every=500&count=200", false},
      {"an interim answer every half second", u"/processing?every=500&count=200", false},
      {"redirects of two and a half seconds each", u"/redirect-chain/9?ms=2500", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The deadline is a fixed moment counted from here, so each case needs a session of its own; a
    // shared one would have used up its 3 seconds in the first case.
    Handle session(InternetOpenW(u"t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0, Deadline::In(3000)));
    Handle connection(InternetConnectW(session, u"127.0.0.1", (INTERNET_PORT)port_, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0));
    Handle req(HttpOpenRequestW(connection, u"GET", c.path, nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 0));
    ASSERT_NE(req.h, nullptr);
    const Clock::time_point start = Clock::now();
    const BOOL sent = HttpSendRequestW(req, nullptr, 0, nullptr, 0);
    DWORD error = sent ? 0 : GetLastError();
    // The dripping body lets the send succeed, and its reads run into the deadline; in the other
    // cases the send itself does. Both paths leave their reason in error for the one check below.
    EXPECT_EQ(sent != FALSE, c.headersCome);
    if (sent) {
      BOOL lastOk = TRUE;
      const std::string body = ReadAll(req, &lastOk);
      EXPECT_FALSE(lastOk) << body.size() << " bytes read to the end";
      error = lastOk ? 0 : GetLastError();
    }
    EXPECT_EQ(error, (DWORD)ERROR_INTERNET_TIMEOUT);
    // Ended by the deadline, before the peer would have ended (25 s and more).
    EXPECT_LT(MsSince(start), 20000);
  }
}

// A body compressed on the way (1 GiB of zeros in about 1 MB) counts as it comes out of the
// decoding: the transfer stops at the limit, and what came within it is read.
TEST_F(HttpTest, ADecodedBodyStopsAtItsLimit) {
  Handle req(Open(u"/gzip-zeros?mib=1024"));
  ASSERT_NE(req.h, nullptr);
  const DWORD limit = 1024 * 1024;
  // Set before the send, so the limit holds from the first byte of the answer.
  ASSERT_TRUE(InternetSetOptionW(req, INTERNET_OPTION_BODY_LIMIT, &limit, sizeof(limit)));
  ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0)) << GetLastError();
  BOOL lastOk = TRUE;
  const std::string body = ReadAll(req, &lastOk);
  EXPECT_FALSE(lastOk);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_TOO_LARGE);
  // The page decodes to 1024 times the limit, so it must be cut. All 1048576 bytes up to the limit
  // are handed out first, and only then does a read fail.
  EXPECT_EQ(body.size(), (size_t)limit);
  // No byte other than zero is found, so what came before the cut is decoded data and not the
  // compressed form.
  EXPECT_EQ(body.find_first_not_of('\0'), std::string::npos);
}

TEST_F(HttpTest, OpenUrlSendsAtOnce) {
  // The converted text is a temporary that lives until the whole call is over, so the pointer into
  // it stays valid for the call.
  Handle req(InternetOpenUrlW(session_, nvtext::FromUtf8(Url("/hello?x=1")).c_str(), u"Accept: */*\r\n", (DWORD)-1,
                              INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
  ASSERT_NE(req.h, nullptr) << GetLastError();
  EXPECT_EQ(StatusOf(req), 200u);
  EXPECT_EQ(ReadAll(req), "Hello, world");
}

TEST(Inet, NobodyListening) {
  int port = peers::RefusingLoopbackPort();
  Handle session(InternetOpenW(u"t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0, Deadline::In(kSessionMs)));
  Handle conn(InternetConnectW(session, u"127.0.0.1", (INTERNET_PORT)port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  ASSERT_NE(conn.h, nullptr);  // nothing is sent before the request
  Handle req(HttpOpenRequestW(conn, nullptr, u"/", nullptr, nullptr, nullptr, 0, 0));
  // The connection is first tried here, so the refusal is reported by the send.
  EXPECT_FALSE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_CANNOT_CONNECT);
}

TEST(Inet, SelfSignedCertificateIsRefused) {
  std::string cert, key;
  // The test needs openssl; without it, the certificate cannot be made and the test ends here as
  // failed.
  ASSERT_TRUE(peers::MakeSelfSignedCertificate(peers::TempDir(), &cert, &key));
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpsServer(&server, &port, cert, key));
  Handle session(InternetOpenW(u"t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0, Deadline::In(kSessionMs)));
  // The address has to be built at run time, since the port is known only once the server has
  // printed it.
  std::u16string url = nvtext::FromUtf8("https://127.0.0.1:" + std::to_string(port) + "/hello");
  EXPECT_EQ(InternetOpenUrlW(session, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_INVALID_CA);

  // The same through a request marked secure on a port that is not 443.
  Handle conn(InternetConnectW(session, u"127.0.0.1", (INTERNET_PORT)port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  // The flag on the request asks for TLS, not the port number, so the certificate is checked here
  // as well and refused with the same error.
  Handle req(HttpOpenRequestW(conn, nullptr, u"/hello", nullptr, nullptr, nullptr, INTERNET_FLAG_SECURE, 0));
  EXPECT_FALSE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_INVALID_CA);
  // A plain request to the secure server gets no valid answer.
  Handle plain(HttpOpenRequestW(conn, nullptr, u"/hello", nullptr, nullptr, nullptr, 0, 0));
  EXPECT_FALSE(HttpSendRequestW(plain, nullptr, 0, nullptr, 0));
  DWORD e = GetLastError();  // the server drops the connection: reset, or closed without an answer
  EXPECT_TRUE(e == ERROR_INTERNET_CONNECTION_RESET || e == ERROR_HTTP_INVALID_SERVER_RESPONSE ||
              e == ERROR_INTERNET_CONNECTION_ABORTED)
      << e;
}

// Puts a proxy that asks for credentials in front of the HTTP server. Without credentials, a
// status of 407 therefore shows that a request went through the proxy, and 200 that it went past
// it.
class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_));
    ASSERT_TRUE(peers::StartTinyproxy(&proxy_, &proxyPort_, "alice", "s3cret"));
  }
  std::u16string ProxyName() { return nvtext::FromUtf8("127.0.0.1:" + std::to_string(proxyPort_)); }

  // Fetches /hello over a new connection each time, so the credentials of one call do not reach
  // the next. It returns the status, whatever it is, and fills body with that answer's text.
  DWORD Fetch(HINTERNET session, const char16_t* user, const char16_t* password, const char16_t* extraHeader,
              std::string* body) {
    Handle conn(InternetConnectW(session, u"127.0.0.1", (INTERNET_PORT)port_, nullptr, nullptr,
                                 INTERNET_SERVICE_HTTP, INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE, 0));
    if (user) {
      // The length counts characters with the terminator, not bytes: "alice" gives 6.
      EXPECT_TRUE(InternetSetOptionW(conn, INTERNET_OPTION_PROXY_USERNAME, user,
                                     (DWORD)std::char_traits<char16_t>::length(user) + 1));
      EXPECT_TRUE(InternetSetOptionW(conn, INTERNET_OPTION_PROXY_PASSWORD, password,
                                     (DWORD)std::char_traits<char16_t>::length(password) + 1));
    }
    // Opened after the options are set on the connection, so that the request starts with them.
    Handle req(HttpOpenRequestW(conn, u"GET", u"/hello", nullptr, nullptr, nullptr,
                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION, 0));
    if (extraHeader) {
      EXPECT_TRUE(HttpAddRequestHeadersW(req, extraHeader, (DWORD)-1, HTTP_ADDREQ_FLAG_ADD));
    }
    if (!HttpSendRequestW(req, nullptr, 0, nullptr, 0)) {
      // Records the failure without ending the test; the 0 returned matches no status a caller
      // expects.
      ADD_FAILURE() << "send failed " << GetLastError();
      return 0;
    }
    *body = ReadAll(req);
    return StatusOf(req);
  }

  peers::Peer server_, proxy_;
  int port_ = 0, proxyPort_ = 0;
};

TEST_F(ProxyTest, BasicAuthenticationAndRefusal) {
  Handle session(InternetOpenW(u"t", INTERNET_OPEN_TYPE_PROXY, ProxyName().c_str(), nullptr, 0, Deadline::In(kSessionMs)));
  std::string body;
  // Without credentials the proxy's 407 is the answer, once.
  EXPECT_EQ(Fetch(session, nullptr, nullptr, nullptr, &body), 407u);
  // Credentials as options of the connection.
  EXPECT_EQ(Fetch(session, u"alice", u"s3cret", nullptr, &body), 200u);
  EXPECT_EQ(body, "Hello, world");
  // Credentials in the caller's own header ("alice:s3cret").
  EXPECT_EQ(Fetch(session, nullptr, nullptr, u"Proxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n", &body), 200u);
  EXPECT_EQ(body, "Hello, world");
  // Wrong credentials: tinyproxy refuses them (with 401), whatever the answer, it is the status.
  DWORD status = Fetch(session, u"alice", u"wrong", nullptr, &body);
  // The refusal may come with either status; the point is that it comes back as an answer and the
  // send does not fail.
  EXPECT_TRUE(status == 401u || status == 407u) << status;
}

TEST_F(ProxyTest, BypassAndDeviceProxy) {
  // Names are separated by semicolons, and the star stands for the rest of an address, so the
  // second entry covers the test server.
  std::u16string bypass = u"localhost;127.0.0.*";
  Handle direct(InternetOpenW(u"t", INTERNET_OPEN_TYPE_PROXY, ProxyName().c_str(), bypass.c_str(), 0, Deadline::In(kSessionMs)));
  std::string body;
  // No credentials are given, so the proxy would have answered 407; 200 shows that the list led
  // around it.
  EXPECT_EQ(Fetch(direct, nullptr, nullptr, nullptr, &body), 200u);

  // The preconfigured access type takes the device's proxy.
  Handle noProxy(InternetOpenW(u"t", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0, Deadline::In(kSessionMs)));
  // No proxy has been set for the device yet, so the same access type goes straight to the server.
  EXPECT_EQ(Fetch(noProxy, nullptr, nullptr, nullptr, &body), 200u);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::u16string value = ProxyName();
  // The registry takes the size in bytes with the terminator, so each character and the final zero
  // count 2.
  ASSERT_EQ(RegSetValueExW(key, u"Proxy", 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)((value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // A new session, opened after the value was written, so that it finds the device's proxy.
  Handle device(InternetOpenW(u"t", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0, Deadline::In(kSessionMs)));
  // 407 shows that the proxy from the registry is in use; the next line gets through it with
  // credentials.
  EXPECT_EQ(Fetch(device, nullptr, nullptr, nullptr, &body), 407u);
  EXPECT_EQ(Fetch(device, u"alice", u"s3cret", nullptr, &body), 200u);
}

// Fills a folder with a large binary file and a small one whose name has a blank, then serves it
// by FTP. The tests compare downloads with data_, which stays in memory.
class FtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = peers::TempDir() + "/ftproot";
    ASSERT_EQ(system(("mkdir -p '" + root_ + "/sub'").c_str()), 0);
    data_.resize(200000);
    // In each block of 256 bytes, i * 7 runs through all byte values, line breaks among them, so a
    // transfer that converted text would show. i >> 8 shifts each block by one more: byte 0 is 0
    // and byte 256 is 1, so neighbouring blocks differ and a swapped or lost one is seen.
    for (size_t i = 0; i < data_.size(); ++i) data_[i] = (char)((i * 7 + (i >> 8)) & 0xFF);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the server starts.
    std::ofstream(root_ + "/stations.bin", std::ios::binary).write(data_.data(), (std::streamsize)data_.size());
    std::ofstream(root_ + "/sub/small file.txt") << "line\r\n";
    ASSERT_TRUE(peers::StartFtpServer(&server_, &port_, root_, "bob", "pw"));
    session_.h = InternetOpenW(u"t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0, Deadline::In(kSessionMs));
  }
  std::string root_, data_;
  peers::Peer server_;
  int port_ = 0;
  Handle session_;
};

TEST_F(FtpTest, PassiveBinaryDownload) {
  Handle conn(InternetConnectW(session_, u"127.0.0.1", (INTERNET_PORT)port_, u"bob", u"pw", INTERNET_SERVICE_FTP,
                               INTERNET_FLAG_PASSIVE, 0));
  ASSERT_NE(conn.h, nullptr) << GetLastError();
  Handle file(FtpOpenFileW(conn, u"/stations.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0));
  ASSERT_NE(file.h, nullptr) << GetLastError();
  // One file at a time per connection.
  EXPECT_EQ(FtpOpenFileW(conn, u"stations.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FTP_TRANSFER_IN_PROGRESS);
  EXPECT_EQ(ReadAll(file), data_);
  // Closing the file frees the connection for the next one. The member is then set to null, or the
  // Handle's destructor would close the same handle again.
  InternetCloseHandle(file.h);
  file.h = nullptr;

  // The same connection serves the next file; a name with a blank in a sub-folder.
  Handle second(FtpOpenFileW(conn, u"sub/small file.txt", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0));
  ASSERT_NE(second.h, nullptr) << GetLastError();
  EXPECT_EQ(ReadAll(second), "line\r\n");

  // An HTTP request on an FTP connection is refused by the handle's type, before anything is sent.
  Handle http(HttpOpenRequestW(conn, nullptr, u"/", nullptr, nullptr, nullptr, 0, 0));
  EXPECT_EQ(http.h, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
}

TEST_F(FtpTest, FailuresAndUrls) {
  // An FTP connection logs in while it is opened, so wrong credentials fail here already and give
  // no handle, unlike HTTP, where a refusal is the status of a request.
  Handle bad(InternetConnectW(session_, u"127.0.0.1", (INTERNET_PORT)port_, u"bob", u"nope", INTERNET_SERVICE_FTP,
                              INTERNET_FLAG_PASSIVE, 0));
  EXPECT_EQ(bad.h, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_LOGIN_FAILURE);

  // Without a name and password the login is anonymous, which the server accepts.
  Handle conn(InternetConnectW(session_, u"127.0.0.1", (INTERNET_PORT)port_, nullptr, nullptr, INTERNET_SERVICE_FTP,
                               INTERNET_FLAG_PASSIVE, 0));
  ASSERT_NE(conn.h, nullptr) << GetLastError();
  EXPECT_EQ(FtpOpenFileW(conn, u"missing.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), nullptr);
  // The server's own reply is the reason for this failure, so the error is the general one for an
  // extended answer.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_EXTENDED_ERROR);
  // The connection must survive the failed open: the next file comes over it in full.
  Handle after(FtpOpenFileW(conn, u"stations.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0));
  ASSERT_NE(after.h, nullptr) << GetLastError();
  EXPECT_EQ(ReadAll(after).size(), data_.size());

  // The address carries the name and password, so the single call below connects, logs in and
  // opens the file.
  std::u16string url = nvtext::FromUtf8("ftp://bob:pw@127.0.0.1:" + std::to_string(port_) + "/stations.bin");
  Handle viaUrl(InternetOpenUrlW(session_, url.c_str(), nullptr, 0, INTERNET_FLAG_PASSIVE, 0));
  ASSERT_NE(viaUrl.h, nullptr) << GetLastError();
  EXPECT_EQ(ReadAll(viaUrl), data_);

  int nobody = peers::RefusingLoopbackPort();
  // As with the login, the refused connection shows when connecting and not at a later request.
  EXPECT_EQ(InternetConnectW(session_, u"127.0.0.1", (INTERNET_PORT)nobody, nullptr, nullptr, INTERNET_SERVICE_FTP,
                             INTERNET_FLAG_PASSIVE, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_CANNOT_CONNECT);
}

}  // namespace
