// The parts of reading that reach beyond one line: opening a file in its two encodings, the
// tab-bar block that this program reads past, and the nested-window blocks that load their
// page files as child layouts.
#include "core/signalling/AutoLock.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinGeometry.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinParseState.h"

namespace {

std::u16string CutAtLineBreak(std::u16string line) {
  size_t lineBreak = line.find_first_of(u"\r\n");
  if (lineBreak != std::u16string::npos) line.erase(lineBreak);
  return line;
}

}  // namespace

bool CSkinLayout::OpenAndParse(const std::u16string& path, const RECT& rect, bool hiRes) {
  CAutoLock lock(&m_Lock);
  if (path.size() <= 4) return false;
  // A file saved as 8-bit text reads as nothing useful in UTF-16; the second reading takes it
  // as text in the ANSI code page.
  if (ParseOneAttempt(path, CSkinLineReader::Encoding::Utf16, rect, hiRes)) return true;
  return ParseOneAttempt(path, CSkinLineReader::Encoding::EightBit, rect, hiRes);
}

bool CSkinLayout::ParseOneAttempt(const std::u16string& path, CSkinLineReader::Encoding encoding,
                                  const RECT& rect, bool hiRes) {
  CSkinLineReader reader(path, encoding);
  if (!reader.IsOpen()) return false;
  int lineCounter = 0;
  // Only the reading that is kept may refuse the skin or count towards its totals: one in the
  // wrong encoding reads nothing. A total passed in the last attempt is kept, so the view says
  // why nothing was read.
  CSkinLayout* root = Root();
  const SkinSizeFault before = root->m_SizeFault;
  const int objectsBefore = root->m_ObjectsBuilt;
  const long long bytesBefore = root->m_FileBytesRead;
  if (ParseSkin(reader, rect, hiRes, lineCounter, FileObjectLimit).has_value()) return true;
  if (encoding == CSkinLineReader::Encoding::EightBit && BeyondTotal()) return false;
  root->m_SizeFault = before;
  root->m_ObjectsBuilt = objectsBefore;
  root->m_FileBytesRead = bytesBefore;
  return false;
}

void CSkinLayout::ReadTabBarBlock(ParseState& state) {
  std::u16string line;
  for (int index = 1; index <= 6; ++index) {
    if (!ReadDirectiveLine(state, line)) return;
    line = CutAtLineBreak(line);
    if (line.empty()) return;
    if (index == 6) {
      std::u16string upper = UpperCase(line);
      if (upper.find(u"DIG") != std::u16string::npos && upper.find(u"AN") == std::u16string::npos) {
        if (!ReadDirectiveLine(state, line) || CutAtLineBreak(line).empty()) return;
      }
    }
  }
  // The block's text-style line; what follows it belongs to the file again.
  (void)ReadDirectiveLine(state, line);
}

void CSkinLayout::ReadWindowBlock(ParseState& state, const std::u16string& command) {
  int id = -1;
  if (command.find(u";WINDOW-") != std::u16string::npos &&
      ScanWholeNumbers(command.c_str(), u";WINDOW-%", INT_MIN, INT_MAX, {&id}) != 1)
    id = -1;
  CSkinNestedWindow* window = FindNestedWindow(id);
  if (!window) window = AddNestedWindow(id, state.lineCounter);
  auto page = std::make_unique<CSkinLayout>(this);
  state.nextIndex = 0;
  bool popup = false;
  bool initial = false;
  int windowX = 0, windowY = 0;
  SkinReference reference = ReadingReference(state);
  GetSize(reference.width, reference.height);
  std::u16string line;
  for (int index = 1; index <= 5; ++index) {
    if (!ReadDirectiveLine(state, line) || line.size() <= 3) break;
    reference.line = state.lineCounter;
    std::u16string text = CutAtLineBreak(line);
    if (index == 1) {
      auto& selector = page->m_SelectorRect;
      (void)ParseObjectGeometry(&text, reference, &selector[0], &selector[1], &selector[2],
                                &selector[3], nullptr);
    } else if (index == 4) {
      // A position that does not read is 0; a size that does not read keeps the page's own.
      int x = 0, y = 0, width = page->m_Width, height = page->m_Height;
      (void)ParseObjectGeometry(&text, reference, &x, &y, &width, &height, nullptr);
      windowX = x;
      windowY = y;
      page->m_Width = width;
      page->m_Height = height;
    } else if (index == 2 && text.find(u"#VOID#") == std::u16string::npos) {
      if (auto image = ResolveSkinPath(UpperCase(text))) page->m_SelectorImage = *image;
    } else if (index == 3) {
      // A page file that would lie outside the skins folder tree is not read.
      if (auto file = ResolveSkinPath(text)) {
        page->m_Name = *file;
        page->m_Loaded = false;
      }
    } else if (index == 5) {
      initial = text.find(u"INITIAL") != std::u16string::npos;
      popup = !initial && text.find(u"POPUP") != std::u16string::npos;
    }
  }
  // The first page of a window decides its position.
  if (window->PageCount() == 0) window->SetPosition(windowX, windowY);
  if (popup) return;
  int pageWidth = page->m_Width, pageHeight = page->m_Height;
  // Reading the page file starts from a reset layout, which would also forget where the
  // page's selector is drawn and tapped; the block's selector stays the page's.
  std::array<int, 4> selectorRect = page->m_SelectorRect;
  std::optional<std::u16string> selectorImage = page->m_SelectorImage;
  // A page that repeats a file already open above it is refused before it joins a window: the
  // window it would join may be one of the layouts above, which would then show the refused
  // page (unread, so nothing) in place of the page that includes it.
  if (page->RepeatsAnInclude()) return;
  // A page naming a file the window already shows is discarded.
  CSkinLayout* added = window->AddPage(std::move(page), initial);
  if (!added) return;
  (void)added->LoadSkin(state.rect, state.hiRes, m_Debug[0], m_Debug[1], m_Debug[2]);
  // Reading the page file starts from a reset layout; a page file without a size of its own
  // keeps the size its window block gave it.
  if (added->m_Width < 0 && pageWidth >= 0) {
    added->m_Width = pageWidth;
    added->m_Height = pageHeight;
  }
  added->m_SelectorRect = selectorRect;
  added->m_SelectorImage = std::move(selectorImage);
}
