#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/device/device.h"
#include "platform/shell/shellexecute.h"
#include "platform/testing/testing.h"

namespace fs = std::filesystem;

namespace {

SHELLEXECUTEINFOW Request(LPCWSTR file, LPCWSTR params = nullptr, LPCWSTR verb = u"open") {
  SHELLEXECUTEINFOW sei = {};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  sei.lpVerb = verb;
  sei.lpFile = file;
  sei.lpParameters = params;
  sei.nShow = 1;  // SW_SHOWNORMAL
  return sei;
}

std::string ShellLog() {
  std::ifstream in(nvdev::DeviceRoot() + "/run/shell.log");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A folder that becomes the whole PATH, so the test decides whether xdg-open exists.
std::string UsePathFolder(const std::string& name) {
  std::string dir = nvtest::DeviceRoot() + "/" + name;
  fs::create_directories(dir);
  setenv("PATH", dir.c_str(), 1);
  return dir;
}

// Reads what a writer puts into the FIFO until it closes it, waiting at most five seconds.
std::string ReadFifo(int fd) {
  std::string got;
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return got + "<timed out>";
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, (size_t)n);
    } else if (n == 0 && !got.empty()) {
      return got;
    } else if (n < 0 && errno != EAGAIN) {
      return got + "<read failed>";
    }
  }
}

}  // namespace

// Without a handler nothing opens: the request is logged and the call fails, so that the program
// can tell the person the page was not opened.
TEST(ShellExecute, WithoutXdgOpenTheRequestIsLoggedAndFails) {
  UsePathFolder("empty-path");
  SHELLEXECUTEINFOW sei = Request(u"http://example.org/pass.asp?lat=1.5&lng=2&loc=A B", u"-x");
  sei.hProcess = reinterpret_cast<HANDLE>(1);
  ASSERT_FALSE(ShellExecuteExW(&sei));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_ASSOCIATION);
  EXPECT_EQ((ULONG_PTR)sei.hInstApp, (ULONG_PTR)SE_ERR_NOASSOC);
  EXPECT_EQ(sei.hProcess, nullptr);

  // A line break in the address cannot start a line of its own in the log.
  SHELLEXECUTEINFOW forged = Request(u"http://a/\n2000-01-01 00:00:00\topen\tevil", nullptr, nullptr);
  ASSERT_FALSE(ShellExecuteEx(&forged));

  std::string log = ShellLog();
  std::istringstream lines(log);
  std::string first, second, third;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, third)) << log;
  EXPECT_NE(first.find("\topen\thttp://example.org/pass.asp?lat=1.5&lng=2&loc=A B\t-x\tnot opened: no xdg-open"),
            std::string::npos)
      << first;
  EXPECT_NE(second.find("\topen\thttp://a/\\n2000-01-01 00:00:00\\topen\\tevil\t\t"), std::string::npos)
      << second;
  struct stat st;
  ASSERT_EQ(stat((nvdev::DeviceRoot() + "/run/shell.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ShellExecute, XdgOpenGetsTheAddressAsOneArgument) {
  std::string dir = UsePathFolder("fake-path");
  std::string fifo = dir + "/reply";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("NV_TEST_REPLY", fifo.c_str(), 1);
  // A stand-in for xdg-open that reports its argument count and arguments.
  {
    std::ofstream s(dir + "/xdg-open");
    s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$NV_TEST_REPLY\"\n";
  }
  chmod((dir + "/xdg-open").c_str(), 0755);
  int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);

  struct {
    std::u16string file;
    std::string expected;
  } cases[] = {
      {u"https://example.org/a?x=1&y=$(touch pwned);z w|`id`", "https://example.org/a?x=1&y=$(touch pwned);z w|`id`"},
      {u"mailto:someone@example.org", "mailto:someone@example.org"},
      {u"\\My Documents\\read me.txt", nvdev::FsRoot() + "/My Documents/read me.txt"},
  };
  fs::create_directories(nvdev::FsRoot() + "/My Documents");
  std::ofstream(nvdev::FsRoot() + "/My Documents/read me.txt") << "hello";
  for (auto& c : cases) {
    SHELLEXECUTEINFOW sei = Request(c.file.c_str(), u"ignored parameters");
    ASSERT_TRUE(ShellExecuteExW(&sei));
    EXPECT_EQ(ReadFifo(fd), "1\n" + c.expected + "\n");
  }
  close(fd);
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_NE(ShellLog().find("\txdg-open\n"), std::string::npos);
}

TEST(ShellExecute, BadRequestsFail) {
  UsePathFolder("empty-path");
  SHELLEXECUTEINFOW sei = Request(u"\\My Documents\\missing.txt");
  SetLastError(0);
  EXPECT_FALSE(ShellExecuteExW(&sei));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ((ULONG_PTR)sei.hInstApp, (ULONG_PTR)SE_ERR_FNF);

  sei = Request(u"http://example.org/", nullptr, u"print");
  EXPECT_FALSE(ShellExecuteExW(&sei));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
  // The verb is taken in any case: without a handler the request fails only for want of one.
  sei = Request(u"http://example.org/", nullptr, u"OPEN");
  EXPECT_FALSE(ShellExecuteExW(&sei));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_ASSOCIATION);

  sei = Request(u"");
  EXPECT_FALSE(ShellExecuteExW(&sei));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  sei = Request(u"http://example.org/");
  sei.cbSize = 12;
  EXPECT_FALSE(ShellExecuteExW(&sei));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ShellExecuteExW(nullptr));
}
