// A change group: writes over several keys, a deleted key tree among them, land in the registry
// together or not at all; the program that makes them reads them at once, another program sees
// the registry as before until the commit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/change_group.h"
#include "platform/registry/change_stamp.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_faults.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

constexpr DWORD kMissing = 200;

HKEY Create(const std::u16string& path) {
  HKEY h = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  return h;
}

LONG SetDword(const std::u16string& path, LPCWSTR name, DWORD v) {
  HKEY h = Create(path);
  LONG r = RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  RegCloseKey(h);
  return r;
}

// The value, or kMissing when it (or its key) is not there.
DWORD ReadDword(const std::u16string& path, LPCWSTR name) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return kMissing;
  DWORD v = 0, size = 4;
  LONG r = RegQueryValueExW(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(h);
  return r == ERROR_SUCCESS ? v : kMissing;
}

uint64_t Counter() {
  nvreg::ChangeStamp stamp;
  EXPECT_TRUE(nvreg::ReadChangeStamp(&stamp));
  return stamp.counter;
}

// What another program of the device reads: "KEY NAME" → the value as its exit code.
DWORD ReadInAnotherProgram(const std::string& args) {
  static const std::u16string kChild = u"\\program files\\quelmor\\nimbova\\nvchild.exe";
  const std::u16string self = GetFileAttributesW(kChild.c_str()) != INVALID_FILE_ATTRIBUTES
                                  ? kChild
                                  : nvtest::InstallSelf(kChild);
  std::u16string cmd = nvtext::FromUtf8("nvchild:groupread " + args);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(self.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
    return 1000;
  DWORD code = 1001;
  if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  // One that hangs is ended, so that it holds neither the device nor the test's output.
  nvtest::EndStartedProgram(pi, 5000);
  return code;
}

// The old configuration: a location key with a map below it, and an option.
void MakeBefore() {
  ASSERT_EQ(SetDword(u"Group\\Options", u"Units", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(u"Group\\Old", u"Auto", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(u"Group\\Old\\Map0", u"Enable", 1), ERROR_SUCCESS);
}

// The new one, written as an import writes it.
void WriteAfter() {
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Group\\Old"), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(u"Group\\Options", u"Units", 2), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(u"Group\\New\\Map0", u"Enable", 3), ERROR_SUCCESS);
  HKEY h = Create(u"Group\\New");
  EXPECT_EQ(RegDeleteValueW(h, u"Nothing"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(h);
}

void ExpectBefore() {
  EXPECT_EQ(ReadDword(u"Group\\Options", u"Units"), 1u);
  EXPECT_EQ(ReadDword(u"Group\\Old\\Map0", u"Enable"), 1u);
  EXPECT_EQ(ReadDword(u"Group\\New\\Map0", u"Enable"), kMissing);
}

}  // namespace

NV_TEST_CHILD(groupread) {
  size_t space = args.find(' ');
  if (space == std::string::npos) return 10;
  return static_cast<int>(ReadDword(nvtext::FromUtf8(args.substr(0, space)),
                                    nvtext::FromUtf8(args.substr(space + 1)).c_str()));
}

TEST(ChangeGroup, CommitsEveryWriteOverManyKeysAsOneChange) {
  MakeBefore();
  const uint64_t before = Counter();
  ASSERT_EQ(nvreg::BeginChangeGroup(), ERROR_SUCCESS);
  WriteAfter();
  // The program that writes reads what it wrote; another still sees the registry as it was.
  EXPECT_EQ(ReadDword(u"Group\\Options", u"Units"), 2u);
  EXPECT_EQ(ReadDword(u"Group\\Old\\Map0", u"Enable"), kMissing);
  EXPECT_EQ(ReadInAnotherProgram("Group\\Options Units"), 1u);
  EXPECT_EQ(ReadInAnotherProgram("Group\\Old\\Map0 Enable"), 1u);
  EXPECT_EQ(ReadInAnotherProgram("Group\\New\\Map0 Enable"), kMissing);
  EXPECT_EQ(Counter(), before) << "no change is announced before the commit";
  ASSERT_EQ(nvreg::CommitChangeGroup(), ERROR_SUCCESS);
  EXPECT_EQ(Counter(), before + 2) << "one change for the whole group";
  EXPECT_EQ(ReadInAnotherProgram("Group\\Options Units"), 2u);
  EXPECT_EQ(ReadInAnotherProgram("Group\\Old\\Map0 Enable"), kMissing);
  EXPECT_EQ(ReadInAnotherProgram("Group\\New\\Map0 Enable"), 3u);
  EXPECT_EQ(ReadDword(u"Group\\New\\Map0", u"Enable"), 3u);
}

// Abandoned at once, through an inner group, or because the commit fails: nothing of it stays,
// and this program's own reads (which saw the writes) see the registry as before again.
TEST(ChangeGroup, AGroupNotCommittedLeavesTheRegistryAsItWas) {
  struct Case {
    const char* what;
    void (*end)();
  };
  const Case cases[] = {
      {"abandoned", [] { nvreg::AbandonChangeGroup(); }},
      {"scope left without a commit", [] {
         nvreg::ChangeGroup outer;
         nvreg::AbandonChangeGroup();
       }},
      {"an inner group abandoned", [] {
         ASSERT_EQ(nvreg::BeginChangeGroup(), ERROR_SUCCESS);
         nvreg::AbandonChangeGroup();
         EXPECT_EQ(nvreg::CommitChangeGroup(), ERROR_CANTWRITE);
       }},
      {"the commit refused", [] {
         nvreg::SetStoreFaultPlan([](nvreg::StoreStep step) {
           return step == nvreg::StoreStep::kCommit ? nvreg::StoreFault::kBusy : nvreg::StoreFault::kNone;
         });
         EXPECT_EQ(nvreg::CommitChangeGroup(), ERROR_CANTWRITE);
         nvreg::SetStoreFaultPlan(nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBefore();
    (void)RegDeleteKeyW(HKEY_CURRENT_USER, u"Group\\New");
    ASSERT_EQ(nvreg::BeginChangeGroup(), ERROR_SUCCESS);
    WriteAfter();
    EXPECT_EQ(ReadDword(u"Group\\Options", u"Units"), 2u);
    const uint64_t before = Counter();
    c.end();
    ExpectBefore();
    EXPECT_EQ(ReadInAnotherProgram("Group\\Options Units"), 1u);
    EXPECT_GE(Counter(), before);
    // Writes after the group are changes of their own again.
    EXPECT_EQ(SetDword(u"Group\\Options", u"After", 1), ERROR_SUCCESS);
    EXPECT_EQ(ReadInAnotherProgram("Group\\Options After"), 1u);
  }
}

// A write that fails inside the group fails as it would alone, and the group keeps the others.
TEST(ChangeGroup, AFailedWriteInsideIsUndoneAlone) {
  MakeBefore();
  nvreg::ChangeGroup group;
  ASSERT_TRUE(group.IsOpen());
  HKEY gone = Create(u"Group\\Gone");
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Group\\Gone"), ERROR_SUCCESS);
  const DWORD five = 5;
  EXPECT_EQ(RegSetValueExW(gone, u"A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), 4), ERROR_KEY_DELETED);
  RegCloseKey(gone);
  EXPECT_EQ(SetDword(u"Group\\Options", u"Units", 5), ERROR_SUCCESS);
  // Nested groups commit with the outermost.
  ASSERT_EQ(nvreg::BeginChangeGroup(), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(u"Group\\Options", u"Inner", 6), ERROR_SUCCESS);
  EXPECT_EQ(nvreg::CommitChangeGroup(), ERROR_SUCCESS);
  EXPECT_EQ(ReadInAnotherProgram("Group\\Options Inner"), kMissing);
  ASSERT_EQ(group.Commit(), ERROR_SUCCESS);
  EXPECT_EQ(ReadInAnotherProgram("Group\\Options Units"), 5u);
  EXPECT_EQ(ReadInAnotherProgram("Group\\Options Inner"), 6u);
  EXPECT_EQ(ReadDword(u"Group\\Gone", u"A"), kMissing);
  EXPECT_EQ(nvreg::CommitChangeGroup(), ERROR_INVALID_PARAMETER) << "no group is open";
}

// What waits for a change to be kept runs once the outermost group has committed, and reads
// what the group wrote; at once without a group; never for a group that is abandoned or that an
// inner group doomed. An action waiting under a tag is not queued twice.
TEST(ChangeGroup, WhatWaitsForTheCommitRunsOnlyOnceTheChangeIsKept) {
  const std::u16string key = u"Software\\WhenCommitted";
  int ran = 0;
  DWORD seen = 0;
  auto count = [&] {
    ++ran;
    seen = ReadDword(key, u"v");
  };
  nvreg::WhenCommitted(count);
  EXPECT_EQ(ran, 1) << "no group: at once";

  const char tag = 0;
  {
    nvreg::ChangeGroup outer;
    ASSERT_TRUE(outer.IsOpen());
    {
      nvreg::ChangeGroup inner;
      ASSERT_EQ(SetDword(key, u"v", 7), ERROR_SUCCESS);
      nvreg::WhenCommitted(count, &tag);
      nvreg::WhenCommitted(count, &tag);
      ASSERT_EQ(inner.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(ran, 1) << "the inner commit keeps nothing yet";
    ASSERT_EQ(outer.Commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(ran, 2) << "once, after the outer commit";
  EXPECT_EQ(seen, 7u);

  for (bool innerAbandoned : {false, true}) {
    SCOPED_TRACE(innerAbandoned ? "an inner group abandoned" : "the group abandoned");
    nvreg::ChangeGroup outer;
    {
      nvreg::ChangeGroup inner;
      nvreg::WhenCommitted(count, &tag);
      if (!innerAbandoned) {
        ASSERT_EQ(inner.Commit(), ERROR_SUCCESS);
      }
    }
    if (innerAbandoned) {
      EXPECT_NE(outer.Commit(), ERROR_SUCCESS);
    }
  }
  EXPECT_EQ(ran, 2);
  // The tag waits no more: the next group's action is queued again.
  {
    nvreg::ChangeGroup group;
    nvreg::WhenCommitted(count, &tag);
    ASSERT_EQ(group.Commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(ran, 3);
}
