// The layout record: its tree, file and folder, loading, and the settings that a directive in
// any file of a skin makes for the whole skin.
#include "skin/layout/SkinLayout.h"

#include "core/drawing/GraphicsLibrary.h"
#include "core/log/DebugLog.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Verify.h"
#include "core/text/TextBasics.h"
#include "skin/geometry/SkinScale.h"
#include "skin/host/SkinHomeScreen.h"

// A root is its own m_Parent, which is what IsRoot tests, so every walk up the tree ends at the
// root and never meets a null parent.
CSkinLayout::CSkinLayout(CSkinLayout* parent, CSkinObject* ownerObject)
    : m_Parent(parent ? parent : this), m_OwnerObject(ownerObject) {
  // The lock has to exist before Unload, which enters it.
  InitializeCriticalSection(&m_Lock);
  // GetSkinFolder gives the nearest non-empty folder above, so a child of a layout that has no
  // folder of its own still starts with one if an ancestor has it.
  if (parent) m_SkinFolder = parent->GetSkinFolder();
  Unload();
}

CSkinLayout::~CSkinLayout() {
  // Unload enters m_Lock, so it must run before the lock is deleted.
  Unload();
  DeleteCriticalSection(&m_Lock);
}

CSkinLayout* CSkinLayout::Root() {
  CSkinLayout* layout = this;
  while (!layout->IsRoot()) layout = layout->m_Parent;
  return layout;
}

int CSkinLayout::GetDepth() const { return IsRoot() ? 1 : m_Parent->GetDepth() + 1; }

// Each owner gets a block of 256 indexes: an owner object with index 3 gives base 768. Without an
// owner the depth takes its place, so a root starts at 256 and its direct child at 512.
int CSkinLayout::GetIndexBase() const {
  return (m_OwnerObject ? m_OwnerObject->GetObjectIndex() : GetDepth()) * 256;
}

// Raises the recorded depth here and on each ancestor, and never lowers it; only ResetFields puts
// it back to 0.
void CSkinLayout::SetMaxDepth(int depth) {
  for (CSkinLayout* layout = this;; layout = layout->m_Parent) {
    if (depth > layout->m_MaxDepth) layout->m_MaxDepth = depth;
    if (layout->IsRoot()) break;
  }
}

// Null clears the folder and returns false; an empty string also leaves it empty but returns true.
bool CSkinLayout::SetSkinFolder(const std::u16string* folder) {
  CAutoLock lock(&m_Lock);
  m_SkinFolder = folder ? *folder : std::u16string();
  return folder != nullptr;
}

bool CSkinLayout::SetSkinFolderFromFile(const std::u16string& path) {
  CAutoLock lock(&m_Lock);
  if (path.size() <= 4) return false;
  size_t separator = path.find_last_of(u"/\\");
  if (separator == std::u16string::npos) return false;
  // The separator is kept, because ResolveSkinPath appends names directly: "/a/b.nvc" gives "/a/".
  m_SkinFolder = path.substr(0, separator + 1);
  return separator > 0;
}

// An empty folder means "ask the parent"; at the root the answer may itself be empty. The
// reference is to a member of the layout that answered, so a later change of that folder shows
// through it.
const std::u16string& CSkinLayout::GetSkinFolder() const {
  for (const CSkinLayout* layout = this;; layout = layout->m_Parent) {
    if (!layout->m_SkinFolder.empty() || layout->IsRoot()) return layout->m_SkinFolder;
  }
}

bool CSkinLayout::SetSkinFile(const std::u16string* path, bool alsoParents, bool switched) {
  CAutoLock lock(&m_Lock);
  // Null clears only the name; folder, objects and the loaded flag stay as they are.
  if (!path) {
    m_Name.clear();
    return false;
  }
  size_t dot = path->find_last_of(u'.');
  // At least two characters must stand before the last dot: "ab.nvc" passes, "a.nvc" does not.
  if (dot == std::u16string::npos || dot < 2) return false;
  // The extension test is a substring test, case-sensitive, on the text after the last ".".
  std::u16string extension = path->substr(dot + 1);
  bool known = false;
  for (const char16_t* word : {u"nvc", u"nvx", u"vnl", u"vnx", u"vnd"})
    known = known || extension.find(word) != std::u16string::npos;
  if (!known) return false;
  // The file is compared by its whole path: a shorter text inside the name is another file.
  if (m_Name == *path) return true;
  const CSkinHomeScreenHooks* homeScreen = SkinHomeScreenHooks();
  if (homeScreen && homeScreen->rootSkinFileChanging && IsRoot())
    homeScreen->rootSkinFileChanging(this);
  m_Name = *path;
  m_Switched = switched;
  // Clearing the flag makes NeedsReload answer true for the new file.
  m_Loaded = false;
  // LoadSkin derives the folder from m_Name only while this is empty, so the old folder must go
  // with the old name.
  m_SkinFolder.clear();
  // The parent's lock is taken while this one is held, so locks nest from child to parent here.
  // The result returned is that of the topmost call.
  if (alsoParents && !IsRoot()) return m_Parent->SetSkinFile(path, alsoParents, switched);
  return true;
}

// Checks the text of the name only; whether the file exists is not asked.
std::optional<std::u16string> CSkinLayout::ResolveSkinPath(const std::u16string& name) const {
  if (name.empty() || name[0] == u'\\' || name[0] == u'/' ||
      name.find(u':') != std::u16string::npos)
    return std::nullopt;
  size_t start = 0;
  // With "<=", a name that ends in a slash gets one last, empty step, which is accepted; start
  // then becomes size + 1 and the loop ends.
  while (start <= name.size()) {
    size_t end = name.find_first_of(u"/\\", start);
    if (end == std::u16string::npos) end = name.size();
    std::u16string step = name.substr(start, end - start);
    // A step of nothing but dots and blanks that holds two dots ("..", "... ", ".. ") is
    // refused: some file systems drop the trailing dots and blanks and so read it as "..".
    size_t kept = step.find_last_not_of(u". ");
    // "img/a..b.png" passes, since its last step holds letters, while "img/.. /x" is refused at
    // its second step. A single "." holds no two dots and passes.
    if (!step.empty() && kept == std::u16string::npos && step.find(u"..") != std::u16string::npos)
      return std::nullopt;
    start = end + 1;
  }
  return GetSkinFolder() + name;
}

// A negative width means the layout set no size, and then width and height both come from the
// parent, never one from each. A root without a size gives -1 and 0.
void CSkinLayout::GetSize(int& width, int& height) const {
  if (m_Width >= 0 || IsRoot()) {
    width = m_Width;
    height = m_Height;
    return;
  }
  m_Parent->GetSize(width, height);
}

// The layout keeps ownership; the pointer is valid only until FreeObjects runs.
CSkinObject* CSkinLayout::Object(int index) const {
  NV_VERIFY(index >= 0 && index < ObjectCount());
  return m_Objects[static_cast<size_t>(index)].get();
}

CSkinNestedWindow* CSkinLayout::NestedWindow(int index) const {
  NV_VERIFY(index >= 0 && index < NestedWindowCount());
  return m_Windows[static_cast<size_t>(index)].get();
}

// The search starts here, so an id used in this layout hides the same id further up; among equal
// ids in one layout the first added wins.
CSkinNestedWindow* CSkinLayout::FindNestedWindow(int id) {
  for (CSkinLayout* layout = this;; layout = layout->m_Parent) {
    for (auto& window : layout->m_Windows) {
      if (window->Id() == id) return window.get();
    }
    if (layout->IsRoot()) return nullptr;
  }
}

CSkinNestedWindow* CSkinLayout::AddNestedWindow(int id, int lineNumber) {
  m_Windows.push_back(std::make_unique<CSkinNestedWindow>(this, lineNumber, id));
  // The windows are held by pointer, so this address stays good when m_Windows grows, until
  // FreeObjects clears it.
  return m_Windows.back().get();
}

// Flags are numbered from 1: flag 1 is m_Debug[0].
bool CSkinLayout::DebugFlag(int which) const {
  NV_VERIFY(which >= 1 && which <= 3);
  return m_Debug[static_cast<size_t>(which - 1)];
}

// Keeps "not given" apart from "given but empty": an empty title stays present, while an empty
// heading, set with emptyIsAbsent, counts as absent.
void CSkinLayout::SetText(std::optional<std::u16string>& field, const std::u16string* text,
                          bool emptyIsAbsent) {
  if (!text || (emptyIsAbsent && text->empty()))
    field.reset();
  else
    field = *text;
}

void CSkinLayout::SetUsesTime() {
  for (CSkinLayout* layout = this;; layout = layout->m_Parent) {
    layout->m_UsesTime = true;
    if (layout->IsRoot()) break;
  }
}

void CSkinLayout::SetHasLocationObject() {
  for (CSkinLayout* layout = this;; layout = layout->m_Parent) {
    layout->m_HasLocationObject = true;
    if (layout->IsRoot()) break;
  }
}

// Applies the change to this layout first, then to each ancestor, the root included. The root test
// comes after the change, since the root must get it too and is its own parent. It takes no lock
// itself.
template <typename Change>
void CSkinLayout::ForChain(Change change) {
  for (CSkinLayout* layout = this;; layout = layout->m_Parent) {
    change(*layout);
    if (layout->IsRoot()) break;
  }
}

void CSkinLayout::SetHasHomeLocationObject() {
  ForChain([](CSkinLayout& layout) { layout.m_HasHomeLocationObject = true; });
}

void CSkinLayout::SetHasSettingsButton() {
  ForChain([](CSkinLayout& layout) { layout.m_HasSettingsButton = true; });
}

void CSkinLayout::SetHasLocationButtons() {
  ForChain([](CSkinLayout& layout) { layout.m_HasLocationButtons = true; });
}

// Unlike the flags that are only ever switched on, this can go either way, so on a shared ancestor
// the last call decides.
void CSkinLayout::SetOffersSizeChoice(bool offers) {
  ForChain([offers](CSkinLayout& layout) { layout.m_OffersSizeChoice = offers; });
}

void CSkinLayout::SetSettingsButtonRect(const RECT& rect) {
  ForChain([&rect](CSkinLayout& layout) { layout.m_SettingsButtonRect = rect; });
}

namespace {
// Keeps every index within the nine slots: -1 becomes 0 and 12 becomes 8.
size_t ParameterSlot(int n) { return static_cast<size_t>(n < 0 ? 0 : (n > 8 ? 8 : n)); }
}  // namespace

void CSkinLayout::SetParameterText(int n, const std::u16string& text) {
  ForChain([&](CSkinLayout& layout) { layout.m_ParameterTexts[ParameterSlot(n)] = text; });
}

void CSkinLayout::SetParameterValue(int n, int value) {
  ForChain([&](CSkinLayout& layout) { layout.m_ParameterValues[ParameterSlot(n)] = value; });
}

// Reads this layout's own slot. Setting writes upwards only, so a parent sees what a child set,
// but a child does not see what its parent or a sibling set.
const std::u16string& CSkinLayout::ParameterText(int n) const {
  return m_ParameterTexts[ParameterSlot(n)];
}

int CSkinLayout::ParameterValue(int n) const { return m_ParameterValues[ParameterSlot(n)]; }

// The getters read the root's value alone, so the last directive in any file of the skin decides
// for the whole skin.
void CSkinLayout::SetUnitsOnChain(Units which, int units) {
  for (CSkinLayout* layout = this;; layout = layout->m_Parent) {
    switch (which) {
      case Units::Temperature:
        layout->m_TemperatureUnits = units;
        break;
      case Units::Pressure:
        layout->m_PressureUnits = units;
        break;
      case Units::Speed:
        layout->m_SpeedUnits = units;
        break;
      case Units::Distance:
        layout->m_DistanceUnits = units;
        break;
      case Units::Elevation:
        layout->m_ElevationUnits = units;
        break;
    }
    if (layout->IsRoot()) break;
  }
}

void CSkinLayout::SetTemperatureUnits(int units) { SetUnitsOnChain(Units::Temperature, units); }
void CSkinLayout::SetPressureUnits(int units) { SetUnitsOnChain(Units::Pressure, units); }
void CSkinLayout::SetSpeedUnits(int units) { SetUnitsOnChain(Units::Speed, units); }
void CSkinLayout::SetDistanceUnits(int units) { SetUnitsOnChain(Units::Distance, units); }
void CSkinLayout::SetElevationUnits(int units) { SetUnitsOnChain(Units::Elevation, units); }
// A unit the skin does not name is the user's, read at each use, so that an open skin follows
// a change of the options as a skin loaded afresh would.
int CSkinLayout::GetTemperatureUnits() const {
  // The cast is needed only because Root() is not const; nothing is changed through it.
  const int units = const_cast<CSkinLayout*>(this)->Root()->m_TemperatureUnits;
  return units == kUserUnits ? UnitSettings().m_TemperatureUnits : units;
}
int CSkinLayout::GetPressureUnits() const {
  const int units = const_cast<CSkinLayout*>(this)->Root()->m_PressureUnits;
  return units == kUserUnits ? UnitSettings().m_PressureUnits : units;
}
int CSkinLayout::GetSpeedUnits() const {
  const int units = const_cast<CSkinLayout*>(this)->Root()->m_SpeedUnits;
  return units == kUserUnits ? UnitSettings().m_SpeedUnits : units;
}
int CSkinLayout::GetDistanceUnits() const {
  const int units = const_cast<CSkinLayout*>(this)->Root()->m_DistanceUnits;
  return units == kUserUnits ? UnitSettings().m_DistanceUnits : units;
}
int CSkinLayout::GetElevationUnits() const {
  const int units = const_cast<CSkinLayout*>(this)->Root()->m_ElevationUnits;
  return units == kUserUnits ? UnitSettings().m_ElevationUnits : units;
}

// Reset and LoadSkin call this while holding the lock, which works because a critical section may
// be entered again by the thread that owns it.
void CSkinLayout::FreeObjects() {
  CAutoLock lock(&m_Lock);
  // The skin's pictures go with it: a skin read again decodes them again, once.
  if (IsRoot()) m_Pictures.Clear();
  m_Objects.clear();
  m_Windows.clear();
  // -1 marks the height as not yet computed; a height kept from the old objects would be wrong for
  // the new ones.
  m_ContentHeight = -1;
  m_HiDpi = false;
  m_ParsedHiRes = false;
}

// Leaves m_Name, m_SkinFolder and m_SizeFault alone, so the layout still knows its file, and a
// refused skin can still say where it failed.
void CSkinLayout::ResetFields() {
  m_Switched = false;
  m_Width = -1;
  m_Height = 0;
  m_IconId = 0;
  m_Loaded = false;
  m_PaintRect = RECT{};
  m_Debug = {};
  m_MaxDepth = 0;
  m_UsesTime = false;
  m_HasLocationObject = false;
  m_DrawHeadingBar = true;
  m_HasHomeLocationObject = false;
  m_HasSettingsButton = false;
  m_HasLocationButtons = false;
  m_OffersSizeChoice = true;
  m_HeightRelative = false;
  m_SettingsButtonRect = RECT{};
  m_ParameterTexts = {};
  m_ParameterValues = {};
  m_SelectorRect = {};
  // Only the root's units are ever read, so a child being reset has none to restore and must not
  // disturb the skin's.
  if (IsRoot()) {
    m_TemperatureUnits = kUserUnits;
    m_PressureUnits = kUserUnits;
    m_SpeedUnits = kUserUnits;
    m_DistanceUnits = kUserUnits;
    m_ElevationUnits = kUserUnits;
  }
}

void CSkinLayout::Reset() {
  CAutoLock lock(&m_Lock);
  m_SelectorImage.reset();
  m_Title.reset();
  m_Heading1.reset();
  m_Heading2.reset();
  m_IconFile.reset();
  m_IconVgaFile.reset();
  FreeObjects();
  ResetFields();
}

void CSkinLayout::Unload() {
  CAutoLock lock(&m_Lock);
  // Fonts belong to the root alone; a child that did this would take them from the rest of the
  // skin.
  if (IsRoot()) LoadCustomFonts(m_SkinFolder, false);
  Reset();
}

// Frees the old objects, checks the totals, settles the folder and then parses. The root opens a
// new reading by clearing the shared counters; children add to them, so a child's load is counted
// against the root's last reading.
bool CSkinLayout::LoadSkin(const RECT& rect, bool hiRes, bool debug1, bool debug2, bool debug3) {
  CAutoLock lock(&m_Lock);
  if (IsRoot()) LogMessage(u"Loading %s", m_Name.c_str());
  FreeObjects();
  m_Debug = {debug1, debug2, debug3};
  m_LoadWidth = rect.right - rect.left;
  m_LoadHeight = rect.bottom - rect.top;
  // The old objects are already gone here, so a layout without a file ends up empty.
  if (m_Name.empty()) return false;
  if (IsRoot()) {
    // The root counts itself, which leaves 255 of the 256 layouts for everything below it.
    m_LayoutsBuilt = 1;
    m_LayoutLimitLogged = false;
    m_ChainLogged = false;
    // Must be cleared before parsing: a fault left from the last reading would make BeyondTotal
    // refuse every child.
    m_SizeFault = SkinSizeFault();
    m_ObjectsBuilt = 0;
    m_FileBytesRead = 0;
  } else if (BeyondTotal() || !MayBuild()) {
    // BeyondTotal is asked first, so a skin already refused does not use up a layout in MayBuild.
    return false;
  }
  if (m_SkinFolder.empty()) {
    (void)SetSkinFolderFromFile(m_Name);
    if (IsRoot()) {
      (void)GetStatusIconSize(true);
      LoadCustomFonts(m_SkinFolder, true);
    }
  }
  m_Loaded = OpenAndParse(m_Name, rect, hiRes);
  // Any fault refuses the whole skin, but only a size is logged here, as TellBeyondTotal has
  // already logged the totals.
  if (m_Loaded && IsRoot() && m_SizeFault.line > 0) {
    // Nothing of a skin with a value beyond its range is kept: not its sizes, not its objects.
    if (m_SizeFault.limit == SkinLimit::Size)
      LogMessage(u"Processing skin - %s line %d - a value beyond %d pixels - skin not shown",
                 m_SizeFault.file.c_str(), m_SizeFault.line, kLargestSkinValue);
    // This also clears m_Loaded, so the caller gets false and the lines below see the skin as not
    // loaded.
    Reset();
  }
  // Only what was read counts: a sub-view whose file is missing is asked again at every paint.
  if (!m_Loaded && !IsRoot()) --Root()->m_LayoutsBuilt;
  if (m_Loaded && IsRoot()) (void)GetStatusIconSize(false);
  return m_Loaded;
}

namespace {

// Skin paths name device files, whose names ignore case and either slash.
std::u16string FileKey(const std::u16string& path) {
  // The key serves comparison only. Steps such as "." are not resolved, so two spellings that
  // differ in them count as different files.
  std::u16string key = UpperCase(path);
  for (char16_t& c : key)
    if (c == u'/') c = u'\\';
  return key;
}

}  // namespace

// Only the chain of parents is searched, not siblings: a skin may show the same sub-view file
// twice, but a file that includes another which includes the first again is stopped.
bool CSkinLayout::RepeatsAnInclude() {
  if (IsRoot() || m_Name.empty()) return false;
  CSkinLayout* root = Root();
  const std::u16string key = FileKey(m_Name);
  for (CSkinLayout* above = m_Parent;; above = above->m_Parent) {
    // A layout above without a name never matches, because the key sought is not empty.
    if (FileKey(above->m_Name) == key) {
      if (!root->m_ChainLogged)
        LogMessage(u"Processing skin - %s includes itself - not read", m_Name.c_str());
      root->m_ChainLogged = true;
      return true;
    }
    if (above->IsRoot()) break;
  }
  return false;
}

// A true answer has already taken one place in the root's count, so ask once per reading; LoadSkin
// gives the place back when the file could not be read. Repeated includes are refused first and
// cost nothing.
bool CSkinLayout::MayBuild() {
  CSkinLayout* root = Root();
  if (RepeatsAnInclude()) return false;
  if (root->m_LayoutsBuilt >= MaxLayoutsPerRoot) {
    if (!root->m_LayoutLimitLogged)
      LogMessage(u"Processing skin - more than %d layouts in %s - %s not read", MaxLayoutsPerRoot,
                 root->m_Name.c_str(), m_Name.c_str());
    root->m_LayoutLimitLogged = true;
    return false;
  }
  ++root->m_LayoutsBuilt;
  return true;
}

const SkinSizeFault& CSkinLayout::SizeFault() const {
  const CSkinLayout* root = this;
  while (!root->IsRoot()) root = root->m_Parent;
  return root->m_SizeFault;
}

// The width is compared with that of the last paint, the height with that of the last load, and
// only for a height-relative skin. Going from 480x640 to 480x600 thus reloads only such a skin.
bool CSkinLayout::NeedsReload(const RECT& rect, bool hiRes, bool debug1, bool debug2, bool debug3) {
  CAutoLock lock(&m_Lock);
  bool same = m_PaintRect.right - m_PaintRect.left == rect.right - rect.left &&
              m_ParsedHiRes == hiRes && m_Debug[0] == debug1 && m_Debug[1] == debug2 &&
              m_Debug[2] == debug3 && m_Loaded && !GetSkinFolder().empty();
  // A skin measured against the view's height is read again when that height changes.
  if (same && m_HeightRelative && m_LoadHeight != rect.bottom - rect.top) same = false;
  return !same;
}

// Climbs to the nearest layout that has a name; the result is empty only if none up to the root
// has one.
const std::u16string& CSkinLayout::FileName() const {
  const CSkinLayout* named = this;
  while (named->m_Name.empty() && !named->IsRoot()) named = named->m_Parent;
  return named->m_Name;
}

// A size fault does not count here: reading goes on after it, and LoadSkin refuses the skin at the
// end.
bool CSkinLayout::BeyondTotal() const {
  const SkinSizeFault& fault = SizeFault();
  return fault.line > 0 && fault.limit != SkinLimit::Size;
}

void CSkinLayout::TellBeyondTotal(SkinLimit limit, int line) {
  CSkinLayout* root = Root();
  // Keeping the first fault also keeps the log to one line per reading.
  if (root->m_SizeFault.line > 0) return;
  root->m_SizeFault = SkinSizeFault{FileName(), line > 0 ? line : 1, limit};
  // By SkinLimit; a size beyond its range is told where it is read (SkinGeometry).
  static const char16_t* const kWhat[] = {u"large values", u"objects", u"bytes of layout files",
                                          u"pixels of pictures"};
  // The limit is used as an index, so the texts in kWhat must follow the order of SkinLimit's
  // values.
  LogMessage(u"Processing skin - %s line %d - more %s than a skin may have - skin not shown",
             FileName().c_str(), root->m_SizeFault.line, kWhat[static_cast<int>(limit)]);
}

bool CSkinLayout::CountFileBytes(CSkinLineReader& reader, int line) {
  CSkinLayout* root = Root();
  // The reader hands over only the bytes since the last call, so calling this repeatedly during
  // one file counts nothing twice.
  root->m_FileBytesRead += reader.TakeBytesRead();
  // Exactly 1048576 bytes still pass; one more refuses the skin.
  if (root->m_FileBytesRead > MaxFileBytesPerSkin) TellBeyondTotal(SkinLimit::FileBytes, line);
  return !BeyondTotal();
}

const CPictureCache& CSkinLayout::Pictures() const {
  const CSkinLayout* root = this;
  while (!root->IsRoot()) root = root->m_Parent;
  return root->m_Pictures;
}

// The pictures are kept on the root, so all layouts of a skin share them and one total. This runs
// while painting, so a skin that loaded well can still be refused here; after that nothing more is
// drawn through it until the root is loaded again.
bool CSkinLayout::DrawPicture(const std::u16string& path, HDC dc, RECT* box, int flags, int steps,
                              int line) {
  if (BeyondTotal()) return false;
  const CPictureCache::Result result =
      Root()->m_Pictures.DrawAnchored(path.c_str(), dc, box, flags, steps);
  if (result == CPictureCache::Result::BeyondTotal) TellBeyondTotal(SkinLimit::PicturePixels, line);
  return result == CPictureCache::Result::Drawn;
}
