// The image object's state and its small accessors; loading, saving and the picture operations
// live in the other files of this folder.
#include "platform/nvimg/cx_image.h"

struct CxImage::Picture {};

CxImage::CxImage(DWORD imageType) : type_(imageType) {}
CxImage::~CxImage() = default;

bool CxImage::Fail(const char* why) {
  error_ = why;
  return false;
}
bool CxImage::Succeed() {
  error_.clear();
  return true;
}

bool CxImage::Load(const WCHAR*, DWORD) { return Fail("not built yet"); }
bool CxImage::LoadResource(HINSTANCE, const WCHAR*, DWORD) { return Fail("not built yet"); }
bool CxImage::Decode(const BYTE*, DWORD, DWORD) { return Fail("not built yet"); }
DWORD CxImage::DecodeImageFormatType(const WCHAR*) { return CXIMAGE_FORMAT_UNKNOWN; }
bool CxImage::Save(const WCHAR*, DWORD) { return Fail("not built yet"); }
void CxImage::SetJpegQuality(BYTE quality) { jpegQuality_ = quality; }
BYTE CxImage::GetJpegQuality() const { return jpegQuality_; }
void CxImage::SetFrame(long frame) { frame_ = frame; }
long CxImage::GetFrame() const { return frame_; }
long CxImage::GetNumFrames() const { return frames_; }
bool CxImage::IsValid() const { return false; }
DWORD CxImage::GetWidth() const { return 0; }
DWORD CxImage::GetHeight() const { return 0; }
WORD CxImage::GetBpp() const { return 0; }
DWORD CxImage::GetPaletteSize() const { return 0; }
DWORD CxImage::GetSize() const { return 0; }
DWORD CxImage::GetType() const { return type_; }
bool CxImage::IsGrayScale() const { return false; }
const char* CxImage::GetLastError() const { return error_.c_str(); }
RGBQUAD CxImage::GetPixelColor(long, long) const { return RGBQUAD{}; }
bool CxImage::Create(DWORD, DWORD, DWORD, DWORD) { return Fail("not built yet"); }
bool CxImage::Destroy() { return false; }
void CxImage::Clear(BYTE) {}
bool CxImage::Copy(const CxImage&, bool, bool, bool) { return Fail("not built yet"); }
bool CxImage::Crop(long, long, long, long, CxImage*) { return Fail("not built yet"); }
bool CxImage::Resample(long, long, int, CxImage*) { return Fail("not built yet"); }
bool CxImage::Rotate(float, CxImage*) { return Fail("not built yet"); }
bool CxImage::FloodFill(long, long, COLORREF, BYTE) { return Fail("not built yet"); }
bool CxImage::IncreaseBpp(DWORD) { return Fail("not built yet"); }
bool CxImage::Blt(HDC, long, long) { return Fail("not built yet"); }
