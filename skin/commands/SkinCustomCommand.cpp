// Running the command of a skin's touch area or sub-view (see the header for why the command
// comes in two forms). A command names, in this order: something that exists under its exact
// name, another skin file of the skin's folder tree (also in its "47002" and "47001"
// sub-folders), or a program followed by its arguments. Programs are started through the
// platform's launcher, which hands the child one command-line text and never runs a shell.
#include "skin/commands/SkinCustomCommand.h"

#include <optional>
#include <string>
#include <vector>

#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/text/TextBasics.h"
#include "platform/files/files.h"
#include "skin/host/SkinHomeScreen.h"
#include "skin/layout/SkinLayout.h"

namespace {

// The steps of a device path, folded to one case; nothing when a step is "..", so that no
// spelling of a path can climb out of a folder.
std::optional<std::vector<std::u16string>> PathSteps(const std::u16string& path) {
  std::vector<std::u16string> steps;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"/\\", start);
    if (end == std::u16string::npos) end = path.size();
    std::u16string step = UpperCase(path.substr(start, end - start));
    if (step == u"..") return std::nullopt;
    if (!step.empty() && step != u".") steps.push_back(step);
    start = end + 1;
  }
  return steps;
}

// Whether the path lies inside the folder, both compared whole after normalising.
bool IsInsideFolder(const std::u16string& path, const std::u16string& folder) {
  auto pathSteps = PathSteps(path);
  auto folderSteps = PathSteps(folder);
  if (folder.empty() || !pathSteps || !folderSteps || pathSteps->size() <= folderSteps->size())
    return false;
  for (size_t i = 0; i < folderSteps->size(); ++i) {
    if ((*pathSteps)[i] != (*folderSteps)[i]) return false;
  }
  return true;
}

// The first existing skin-folder candidate for the command: the skin folder, then its "47002"
// and "47001" sub-folders. Names that would leave the skin's folder tree give none.
std::optional<std::u16string> FindSkinCandidate(const CSkinLayout& layout,
                                                const std::u16string& command) {
  const std::u16string& folder = layout.GetSkinFolder();
  for (const char16_t* sub : {u"", u"47002\\", u"47001\\"}) {
    std::optional<std::u16string> candidate = layout.ResolveSkinPath(sub + command);
    if (!candidate || !IsInsideFolder(*candidate, folder)) {
      LogMessage(u"HandleCustomCommand - %s is outside the skin folder", command.c_str());
      return std::nullopt;
    }
    if (FileExists(candidate->c_str())) return candidate;
  }
  return std::nullopt;
}

bool IsFolder(const std::u16string& path) {
  DWORD attributes = GetFileAttributes(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Where a program named by a command lies: as named, in the installation folder, in its
// main-memory copy, in "\windows" and in "\windows\system32". A folder is not a program.
std::optional<std::u16string> FindProgram(const std::u16string& program) {
  auto inFolder = [&program](const SharedString& folder) {
    return std::u16string(folder.GetText()) + u"\\" + program;
  };
  const std::u16string places[] = {program, inFolder(DataPaths().m_InstallPath),
                                   inFolder(DataPaths().m_InstallMainMemoryPath),
                                   u"\\windows\\" + program, u"\\windows\\system32\\" + program};
  for (const std::u16string& place : places) {
    if (FileExists(place.c_str()) && !IsFolder(place)) return place;
  }
  return std::nullopt;
}

bool Launch(const std::u16string& path, const std::u16string& arguments, bool run) {
  if (!SkinMayStartPrograms()) {
    LogMessage(u"HandleCustomCommand - starting %s is switched off", path.c_str());
    return false;
  }
  return !run || LaunchApplication(path.c_str(), arguments.c_str(), false);
}

// The command as a file of its own, or as a skin file of the layout's folder tree.
std::optional<bool> RunWholeCommand(CSkinLayout& layout, const std::u16string& command, bool run) {
  if (FileExists(command.c_str())) return Launch(command, u"", run);
  CAutoLock lock(layout.Lock());
  LogMessage(u"HandleCustomCommand %s", command.c_str());
  std::optional<std::u16string> candidate = FindSkinCandidate(layout, command);
  if (!candidate) return std::nullopt;
  if (layout.SetSkinFile(&*candidate, true, true)) return true;
  return Launch(*candidate, u"", run);
}

// The command read as a program and its arguments, split at each blank from the left in turn.
// The program part must read the same in the skin's own text: an expanded keyword may only
// have filled in arguments.
bool RunProgramCommand(const std::u16string& skinCommand, const std::u16string& command, bool run) {
  // Without a blank the whole command is the program; otherwise each blank in turn ends it.
  size_t blank = command.find(u' ');
  size_t split = blank == std::u16string::npos ? command.size() : blank;
  while (split != std::u16string::npos) {
    std::u16string program = command.substr(0, split);
    if (skinCommand.compare(0, split, program) != 0) {
      LogMessage(u"HandleCustomCommand - program part of %s does not come from the skin",
                 command.c_str());
      return false;
    }
    // An empty program part (a blank at the start) names no program.
    std::optional<std::u16string> path;
    if (!program.empty()) path = FindProgram(program);
    if (path) return Launch(*path, command.substr(split), run);
    split = split < command.size() ? command.find(u' ', split + 1) : std::u16string::npos;
  }
  return false;
}

}  // namespace

bool HandleCustomCommand(CSkinLayout* layout, LPCWSTR skinCommand, LPCWSTR command, bool run) {
  if (!layout || !command || !*command) return false;
  std::u16string text(command);
  std::u16string skinText(skinCommand ? skinCommand : u"");
  // The whole command names a file or a skin only when no keyword changed any of it.
  if (text == skinText) {
    if (std::optional<bool> handled = RunWholeCommand(*layout, text, run)) return *handled;
  } else {
    LogMessage(u"HandleCustomCommand %s", text.c_str());
  }
  return RunProgramCommand(skinText, text, run);
}
