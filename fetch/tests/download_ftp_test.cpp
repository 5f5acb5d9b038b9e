// Downloads over FTP (passive, binary) from our pyftpdlib server on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fetch/download/DownloadHandler.h"
#include "fetch/tests/support/download_testutil.h"

using dltest::Fetch;
using dltest::Result;

namespace {

std::string Bytes(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = (char)(i % 256);
  return bytes;
}

class FtpDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    dltest::EnableDebugLog();
    root_ = peers::TempDir() + "/ftp";
    std::filesystem::create_directories(root_ + "/pub");
    Write("pub/data.bin", Bytes(10240));
    Write("empty.txt", "");
    ASSERT_TRUE(peers::StartFtpServer(&server_, &port_, root_, "nvftp", "ftp-secret"));
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(root_ + "/" + name, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
  }
  std::string U(const std::string& path, const std::string& login = "") {
    return "ftp://" + login + "127.0.0.1:" + std::to_string(port_) + path;
  }

  std::string root_;
  peers::Peer server_;
  int port_ = 0;
};

TEST_F(FtpDownload, FilesAsTheyAre) {
  struct Case {
    const char* name;
    std::string url;
    bool ok;
    DWORD status;
    std::string body;
  };
  const Case cases[] = {
      {"anonymous", U("/pub/data.bin"), true, 200, Bytes(10240)},
      {"user and password", U("/pub/data.bin", "nvftp:ftp-secret@"), true, 200, Bytes(10240)},
      {"empty file", U("/empty.txt"), true, 404, ""},
      {"wrong password", U("/pub/data.bin", "nvftp:wrong@"), false, 0, ""},
      {"missing file", U("/pub/none.bin"), false, 0, ""},
  };
  CDownloadHandler handler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dltest::Request req;
    req.url = c.url;
    Result r = Fetch(handler, req);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    if (c.ok) {
      EXPECT_TRUE(r.terminated);
      EXPECT_TRUE(r.bytesOnly);
    }
  }
  ASSERT_TRUE(dltest::WaitForLog("DownloadThread ftp://nvftp:*******@127.0.0.1"));
  std::string log = dltest::ReadLog();
  EXPECT_EQ(log.find("ftp-secret"), std::string::npos);
  EXPECT_EQ(log.find(":wrong@"), std::string::npos);
}

TEST_F(FtpDownload, FileBeyondTheLimit) {
  const size_t size = NV_DOWNLOAD_PAGE_LIMIT + 50000;
  Write("big.bin", Bytes(size));
  Result r = Fetch(U("/big.bin"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 203u);
  ASSERT_TRUE(r.hasData);
  EXPECT_GE(r.length, NV_DOWNLOAD_PAGE_LIMIT);
  EXPECT_LT(r.length, size);
  EXPECT_EQ(r.body, Bytes(size).substr(0, r.length));
}

}  // namespace
