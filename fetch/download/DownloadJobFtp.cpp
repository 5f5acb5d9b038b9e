// The FTP side of a transfer: a passive, binary download of one file.
#include "fetch/download/DownloadJob.h"

#include "core/log/DebugLog.h"
#include "platform/kernel/kernel.h"

bool CDownloadJob::DownloadFtpFile() {
  HINTERNET session = OpenSession();
  if (!session) NoteFailure(GetLastError());
  // Returning here leaves an opened session in its slot, where the job's destructor closes it.
  if (!session || IsDownloadAborted()) return false;
  HINTERNET connection = InternetConnectW(session, parts.host.GetText(), parts.port,
                                          NullIfEmpty(parts.user), NullIfEmpty(parts.password),
                                          INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
  // Keep fails both when no connection came and when Cancel ran meanwhile. In the second case it
  // has closed the new handle itself and set ERROR_INTERNET_OPERATION_CANCELLED as the last error.
  if (!Keep(kFtpConnection, connection)) {
    NoteFailure(GetLastError());
    LogMessage(u"DownloadFtpFile - connecting failed with error %d", (int)GetLastError());
    CloseSlot(kSession);
    return false;
  }
  HINTERNET file = FtpOpenFileW(connection, parts.path.GetText(), GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
  bool ok = false;
  if (Keep(kRequest, file)) {
    ok = ReadBody(file, kDownloadGrowth, kDownloadChunk);
    if (ok && !SessionOpen()) {
      // The time-out closed the session under the transfer.
      status = NV_DOWNLOAD_STATUS_FTP_TIMEOUT;
      ok = false;
    }
  } else {
    // FailedCallError comes first, so that a call cut short at the page's deadline is noted and
    // logged as a time-out.
    const DWORD error = FailedCallError();
    NoteFailure(error == ERROR_INTERNET_EXTENDED_ERROR ? std::u16string(u"file not found or refused")
                                                       : DownloadFailureText(error));
    LogMessage(u"DownloadFtpFile - opening \"%s\" failed with error %d", parts.path.GetText(), (int)error);
  }
  // Handles close from the inside out: file, connection, session. A slot that Cancel has already
  // emptied is skipped.
  CloseSlot(kRequest);
  CloseSlot(kFtpConnection);
  CloseSlot(kSession);
  return ok;
}
