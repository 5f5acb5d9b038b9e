// Saving an image to a device file. The picture is encoded in memory first and written to a
// new file beside the old one, which replaces it only once every byte is written: a full card
// or another failure leaves the old file as it was and no partial one behind.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/files/file_errors.h"
#include "platform/files/files.h"
#include "platform/files/full_io.h"
#include "platform/nvimg/cx_image.h"
#include "platform/nvimg/encoders.h"
#include "platform/nvimg/picture.h"
#include "platform/nvimg/save_faults.h"

namespace nvimg {
namespace {

std::atomic<DWORD> g_writeFault{0};
std::atomic<unsigned> g_tempCounter{0};

// Writes bytes to the file at a host path; false with the thread's last error set.
bool WriteReplacing(const std::string& host, const std::vector<uint8_t>& bytes,
                    const char** why) {
  std::string temp = host + ".new-" + std::to_string(getpid()) + "-" +
                     std::to_string(g_tempCounter.fetch_add(1));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetLastError(nvfs::ErrnoToError(errno, true));
    *why = "cannot create the file";
    return false;
  }
  size_t put = 0;
  DWORD fault = g_writeFault.load();
  bool ok = fault == 0 && nvfs::WriteAll(fd, bytes.data(), bytes.size(), &put);
  DWORD error = fault != 0 ? fault : ok ? 0 : nvfs::ErrnoToError(errno, false);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = nvfs::ErrnoToError(errno, false);
  }
  if (ok && ::rename(temp.c_str(), host.c_str()) != 0) {
    ok = false;
    error = nvfs::ErrnoToError(errno, true);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    SetLastError(error);
    *why = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? "the disk is full"
                                                                       : "cannot write the file";
  }
  return ok;
}

}  // namespace

void SetSaveWriteFault(DWORD error) { g_writeFault.store(error); }

}  // namespace nvimg

bool CxImage::Save(const WCHAR* fileName, DWORD imageType) {
  if (!pic_) return Fail("the image is empty");
  if (!fileName || !*fileName) return Fail("no file name");
  std::vector<uint8_t> bytes;
  std::string why;
  nvimgenc::Raster raster;
  raster.width = pic_->width;
  raster.height = pic_->height;
  raster.pixels = pic_->pixels.data();
  raster.palette = &pic_->palette;
  raster.alpha = pic_->HasAlpha();
  raster.grey = IsGrayScale();
  bool encoded = false;
  switch (imageType) {
    case CXIMAGE_FORMAT_JPG:
      encoded = nvimgenc::EncodeJpeg(raster, jpegQuality_, &bytes, &why);
      break;
    case CXIMAGE_FORMAT_PNG: encoded = nvimgenc::EncodePng(raster, &bytes, &why); break;
    case CXIMAGE_FORMAT_BMP: encoded = nvimgenc::EncodeBmp(raster, &bytes, &why); break;
    default: return Fail("saving in this format is not supported");
  }
  if (!encoded) {
    error_ = why;
    return false;
  }
  std::string host = nvfs::HostPath(fileName, true);
  if (host.empty()) return Fail("cannot reach the file's folder");
  const char* writeWhy = nullptr;
  if (!nvimg::WriteReplacing(host, bytes, &writeWhy)) return Fail(writeWhy);
  return Succeed();
}
