#include "core/settings/OptionsPatch.h"

#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "platform/registry/change_group.h"
#include "platform/registry/registry.h"

namespace {

// The tag under which the notice waits for the commit, so that a group of stores tells once.
const char kOptionsNotice = 0;

// The word as its readers take it now, with the change's bits set and cleared.
DWORD ChangedWord(const COptionsPatch::Change& change) {
  DWORD word = 0;
  if (!RegReadUserDword(nullptr, change.key.c_str(), change.name.c_str(), &word) ||
      (word == 0 && change.zeroIsBase))
    word = change.base;
  return (word & ~change.clear) | change.set;
}

// Whether the value as stored now is already what the change makes it.
bool AlreadyStored(const COptionsPatch::Change& change) {
  LPCWSTR key = change.key.c_str();
  LPCWSTR name = change.name.c_str();
  DWORD word = 0;
  std::u16string text;
  switch (change.kind) {
    case COptionsPatch::Kind::kNumber:
      return RegReadDword(HKEY_CURRENT_USER, key, name, &word) && word == change.number;
    case COptionsPatch::Kind::kText:
      return RegReadString(HKEY_CURRENT_USER, key, name, &text) && text == change.text;
    case COptionsPatch::Kind::kRemove:
      return !RegReadDword(HKEY_CURRENT_USER, key, name, &word) &&
             !RegReadString(HKEY_CURRENT_USER, key, name, &text);
    case COptionsPatch::Kind::kBits:
      return RegReadDword(HKEY_CURRENT_USER, key, name, &word) && word == ChangedWord(change);
  }
  return false;
}

bool Write(const COptionsPatch::Change& change) {
  LPCWSTR key = change.key.c_str();
  LPCWSTR name = change.name.c_str();
  switch (change.kind) {
    case COptionsPatch::Kind::kNumber:
      return WriteSettingDword(nullptr, key, name, change.number);
    case COptionsPatch::Kind::kText:
      return WriteSettingString(nullptr, key, name, change.text.c_str());
    case COptionsPatch::Kind::kRemove:
      return RegClearValue(HKEY_CURRENT_USER, key, name);
    case COptionsPatch::Kind::kBits:
      return WriteSettingDword(nullptr, key, name, ChangedWord(change));
  }
  return false;
}

}  // namespace

bool StoreOptionsPatch(const COptionsPatch& patch) {
  if (patch.IsEmpty()) return true;
  nvreg::ChangeGroup group;
  if (!group.IsOpen()) {
    LogMessage(u"StoreOptionsPatch - ERROR - the registry cannot be changed: %s not stored",
               patch.Changes().front().name.c_str());
    return false;
  }
  // A value already stored as the change makes it is not written again, and a patch that
  // changes nothing tells no one: a page that stores what it shows when told of a change must
  // not tell of a change again.
  bool changed = false;
  for (const COptionsPatch::Change& change : patch.Changes()) {
    if (AlreadyStored(change)) continue;
    changed = true;
    if (Write(change)) continue;
    LogMessage(u"StoreOptionsPatch - ERROR - %s not stored: the change is dropped",
               change.name.c_str());
    return false;  // the group is abandoned
  }
  if (changed) nvreg::WhenCommitted([] { BroadcastOptionsChanged(); }, &kOptionsNotice);
  if (group.Commit() == ERROR_SUCCESS) return true;
  LogMessage(u"StoreOptionsPatch - ERROR - %s and the rest of its change not stored",
             patch.Changes().front().name.c_str());
  return false;
}
