// Every error the network layer gives a failed page is told in words of its own, never as a
// number or as another failure's words.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fetch/download/DownloadHandler.h"
#include "fetch/download/DownloadJob.h"
#include "platform/inet/wininet.h"
#include "platform/text/wtext.h"

TEST(DownloadFailureText, EveryErrorOfTheNetworkLayerHasItsOwnWords) {
  // One of each kind: a connection aborted and one reset are both "connection cut".
  const DWORD errors[] = {
      ERROR_INTERNET_TIMEOUT, ERROR_INTERNET_NAME_NOT_RESOLVED, ERROR_INTERNET_CANNOT_CONNECT,
      ERROR_INTERNET_CONNECTION_ABORTED,
      ERROR_HTTP_INVALID_SERVER_RESPONSE, ERROR_HTTP_REDIRECT_FAILED,
      ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR, ERROR_INTERNET_INVALID_CA,
      ERROR_INTERNET_SEC_CERT_DATE_INVALID, ERROR_INTERNET_SEC_CERT_CN_INVALID,
      ERROR_INTERNET_SECURITY_CHANNEL_ERROR, ERROR_INTERNET_INVALID_URL,
      ERROR_INTERNET_LOGIN_FAILURE, ERROR_INTERNET_OPERATION_CANCELLED,
      ERROR_INTERNET_INVALID_PROXY_REQUEST, ERROR_INTERNET_EXTENDED_ERROR,
      ERROR_INTERNET_ITEM_NOT_FOUND, ERROR_FTP_DROPPED, ERROR_FTP_NO_PASSIVE_MODE,
      ERROR_FTP_TRANSFER_IN_PROGRESS, ERROR_HTTP_HEADER_NOT_FOUND, ERROR_HTTP_INVALID_HEADER,
      ERROR_FILE_TOO_LARGE, ERROR_NOT_ENOUGH_MEMORY, ERROR_INTERNET_OUT_OF_HANDLES,
      ERROR_INTERNET_INTERNAL_ERROR,
  };
  std::set<std::u16string> told;
  for (DWORD error : errors) {
    SCOPED_TRACE(error);
    const std::u16string text = DownloadFailureText(error);
    EXPECT_EQ(text.find(u"error"), std::u16string::npos) << nvtext::ToUtf8(text);
    EXPECT_TRUE(told.insert(text).second) << nvtext::ToUtf8(text) << " tells another error too";
  }
  // An answer that is not HTTP is a bad answer, not a refused address.
  EXPECT_EQ(DownloadFailureText(ERROR_HTTP_INVALID_SERVER_RESPONSE), u"not an HTTP answer");
  // A number from outside the network layer is still told.
  EXPECT_EQ(DownloadFailureText(424242), u"failed (error 424242)");
}

// A page's transfer cut short at its deadline was logged and told as cancelled (12017) when the
// waiting thread closed its handles first, and as timed out (12002) when the network layer's
// clock ended it first: one overrun is now one error, the time-out. A stop by the person or the
// program stays a stop, and a cut before the deadline is no time-out.
TEST(DownloadFailureText, ACallCutShortAtThePagesDeadlineIsItsTimeOutWhoeverCutIt) {
  struct Case {
    const char* what;
    DWORD lastError;
    bool deadlinePassed, timedOut, aborted;
    DWORD told;
  } cases[] = {
      {"handles closed at the deadline", ERROR_INTERNET_OPERATION_CANCELLED, true, true, false,
       ERROR_INTERNET_TIMEOUT},
      {"the layer's clock first", ERROR_INTERNET_TIMEOUT, true, false, false, ERROR_INTERNET_TIMEOUT},
      {"cancelled as the deadline passed", ERROR_INTERNET_OPERATION_CANCELLED, true, false, false,
       ERROR_INTERNET_TIMEOUT},
      {"stopped by the person", ERROR_INTERNET_OPERATION_CANCELLED, true, true, true,
       ERROR_INTERNET_OPERATION_CANCELLED},
      {"cancelled before the deadline", ERROR_INTERNET_OPERATION_CANCELLED, false, false, false,
       ERROR_INTERNET_OPERATION_CANCELLED},
      {"another failure", ERROR_INTERNET_CANNOT_CONNECT, true, true, false, ERROR_INTERNET_CANNOT_CONNECT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDownloadJob* job = new CDownloadJob(Deadline::In(c.deadlinePassed ? 0 : 600000));
    job->timedOut.store(c.timedOut);
    job->aborted.store(c.aborted);
    SetLastError(c.lastError);
    EXPECT_EQ(job->FailedCallError(), c.told);
    job->Release();
  }
}
