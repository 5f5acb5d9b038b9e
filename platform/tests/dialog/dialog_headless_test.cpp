// Modal and modeless dialogs on a device without a user at the screen: WM_INITDIALOG and the
// first focus, the script of answers and the default answers with their record, WM_QUIT, the
// owner disabled meanwhile, failures, and the default dialog behaviour.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"
#include "platform/tests/dialog/dialog_test_support.h"
#include "platform/text/wtext.h"

// TRUE for WM_INITDIALOG leaves the first focus to the dialog; FALSE for the rest asks for the
// default handling.
static INT_PTR PlainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Run in a second process by the test that shares the script. The dialog's result becomes the exit
// code, which is how the parent learns of it.
NV_TEST_CHILD(runDialog) {
  dlgtest::TemplateWriter w(WS_POPUP | WS_CAPTION, 0, 0, 60, 30, u"Child dialog");
  return (int)DialogBoxIndirectParamW(nullptr, w.Get(), nullptr, &PlainProc, 0);
}

namespace {

using dlgtest::Seen;
using dlgtest::TemplateWriter;

// A log that does not exist gives an empty list, so tests can also check that nothing was
// answered.
std::vector<std::string> LogLines() {
  std::ifstream in(nvdev::RunDir() + "/msgbox.log");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Replaces the whole script. The temporary stream closes at the end of the statement, so the text
// is in the file before a dialog looks for it.
void WriteScript(const std::string& text) { std::ofstream(nvdev::RunDir() + "/msgbox-script") << text; }

// The controls of the setup-like dialog: a label, a push button and the default button.
const DLGTEMPLATE* SetupTemplate(TemplateWriter* w) {
  // The label has no WS_TABSTOP, so control 11 is the first to take the focus, while 12 is the
  // default button. Being different, they let a test tell focus and default answer apart.
  w->Item(WS_CHILD | WS_VISIBLE, 4, 4, 80, 10, 10, dlgtest::kControlClass, u"Label")
      .Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | dlgtest::kPush, 4, 20, 80, 12, 11, dlgtest::kControlClass, u"Push")
      .Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | dlgtest::kDefPush, 4, 36, 80, 12, 12, dlgtest::kControlClass,
            u"Complete installation");
  return w->Get();
}

// Carries settings in and observations out: a test sets endOnCommand and owner before the dialog
// runs, and RecordingProc fills in the rest.
struct Record {
  std::vector<Seen> seen;
  HWND focusAtCommand = nullptr;
  HWND firstTabStop = nullptr;
  int boxAnswer = 0;
  bool endOnCommand = true;
  // Starts as true, so a false can only come from the check made during WM_INITDIALOG.
  bool ownerEnabled = true;
  HWND owner = nullptr;
};
// The way from the dialog procedure to the running test's record. RecordingProc uses it without a
// check, so it belongs only in tests of the fixture, which sets and clears it.
Record* g_record = nullptr;

INT_PTR RecordingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only these three are kept, so positions in the list can be compared without other messages in
  // between.
  if (msg == WM_INITDIALOG || msg == WM_COMMAND || msg == WM_SETFONT) g_record->seen.push_back({msg, wParam, lParam});
  if (msg == WM_INITDIALOG) {
    g_record->firstTabStop = GetDlgItem(dlg, 11);
    if (g_record->owner) g_record->ownerEnabled = IsWindowEnabled(g_record->owner) != FALSE;
    // TRUE lets the dialog set the focus itself, to the control it passed in wParam.
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    // Taken when the command arrives, it shows that pressing the default button left the focus
    // where it was.
    g_record->focusAtCommand = GetFocus();
    // This command opens a message box instead of ending the dialog, so a box asks for its answer
    // while the dialog is still running.
    if (LOWORD(wParam) == 1037) {
      g_record->boxAnswer = MessageBoxW(dlg, u"Sure?", u"Question", MB_YESNO);
      return TRUE;
    }
    // Ten times the command tells an end made here from one made by the script: button 12 gives
    // 120, while "dialog end 5" gives plain 5.
    if (g_record->endOnCommand) EndDialog(dlg, LOWORD(wParam) * 10);
    return TRUE;
  }
  return FALSE;
}

class DialogHeadless : public ::testing::Test {
 protected:
  // The control class has to exist before a template names it, or making the dialog fails.
  void SetUp() override {
    dlgtest::RegisterTestControl();
    g_record = &record_;
  }
  void TearDown() override { g_record = nullptr; }
  Record record_;
};

TEST_F(DialogHeadless, InitDialogFocusAndTheDefaultButtonAnswer) {
  TemplateWriter w(WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 100, 60, u"Nimbova Installation", 8, u"Tahoma");
  INT_PTR result = DialogBoxIndirectParamW(nullptr, SetupTemplate(&w), nullptr, &RecordingProc, 0x1234);
  EXPECT_EQ(result, 120);  // the default button's command, which the procedure ends with
  // The lines below need at least the font, WM_INITDIALOG and the command; the list must be that
  // long before it is indexed.
  ASSERT_GE(record_.seen.size(), 3u);
  EXPECT_EQ(record_.seen[0].msg, (UINT)WM_SETFONT);  // the font comes before the controls and WM_INITDIALOG
  EXPECT_EQ(record_.seen[1].msg, (UINT)WM_INITDIALOG);
  EXPECT_EQ(record_.seen[1].lParam, 0x1234);
  EXPECT_EQ((HWND)record_.seen[1].wParam, record_.firstTabStop);  // the first control with WS_TABSTOP
  EXPECT_EQ(record_.focusAtCommand, record_.firstTabStop);
  EXPECT_EQ(record_.seen.back().msg, (UINT)WM_COMMAND);
  EXPECT_EQ(record_.seen.back().wParam, (WPARAM)MAKEWPARAM(12, BN_CLICKED));
  std::vector<std::string> lines = LogLines();
  // One line only: the procedure ends the dialog on the first default press, so no second answer
  // is needed.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "dialog caption=\"Nimbova Installation\" press=12 by=default");
  EXPECT_EQ(FindWindowW(u"Dialog", nullptr), nullptr);  // the dialog is gone
}

TEST_F(DialogHeadless, ScriptLinesForDialogsAndForBoxesKeepTheirOrderApart) {
  // The dialog first presses 1037, which opens the box; the box skips the dialog lines and takes
  // IDNO. Back in the dialog, "jump 3" is logged as refused and passed over, and "end 5" closes
  // it. The blank line and IDYES remain.
  WriteScript("IDNO\ndialog press 1037\n\ndialog jump 3\ndialog end 5\nIDYES\n");
  TemplateWriter w(WS_POPUP | WS_CAPTION, 0, 0, 100, 60, u"Setup");
  INT_PTR result = DialogBoxIndirectParamW(nullptr, SetupTemplate(&w), nullptr, &RecordingProc, 0);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(record_.boxAnswer, IDNO);  // the box took the first line that was not a dialog's
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "dialog caption=\"Setup\" press=1037 by=script");
  EXPECT_EQ(lines[1], "caption=\"Question\" text=\"Sure?\" type=0x00000004 answer=IDNO by=script");
  EXPECT_EQ(lines[2], "dialog caption=\"Setup\" refused script=jump 3");
  EXPECT_EQ(lines[3], "dialog caption=\"Setup\" end=5 by=script");
  std::ifstream left(nvdev::RunDir() + "/msgbox-script");
  std::string rest((std::istreambuf_iterator<char>(left)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rest, "\nIDYES\n");  // the other lines stay for later boxes
}

TEST_F(DialogHeadless, ADialogThatStaysOpenIsCancelled) {
  // The procedure now takes the command without ending the dialog. The first default answer, IDOK
  // (1), therefore has no effect, and the second ends it with IDCANCEL (2).
  record_.endOnCommand = false;
  TemplateWriter w(WS_POPUP, 0, 0, 50, 20, u"About");  // no controls: Return would be IDOK
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, w.Get(), nullptr, &RecordingProc, 0), IDCANCEL);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "dialog caption=\"About\" press=1 by=default");
  EXPECT_EQ(lines[1], "dialog caption=\"About\" end=2 by=default");
}

// Posts the quit while the dialog is still being set up, so its message loop meets WM_QUIT before
// any answer is given.
INT_PTR QuitProc(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) PostQuitMessage(7);
  return msg == WM_INITDIALOG;
}

TEST_F(DialogHeadless, WmQuitEndsTheDialogAndReachesTheProgramsLoop) {
  TemplateWriter w(WS_POPUP | WS_CAPTION, 0, 0, 50, 20, u"About");
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, w.Get(), nullptr, &QuitProc, 0), 0);
  MSG msg{};
  // The dialog's loop took WM_QUIT out of the queue, so it must post it again with the same exit
  // code, or the program's own loop would never end.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_TRUE(LogLines().empty());  // nothing was answered
}

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd, msg, wParam, lParam); }

// The result of RegisterClassW is ignored on purpose of reuse: a second call in the same process
// fails, and the window is made from the class already there.
HWND MakeOwner() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &OwnerProc;
  wc.lpszClassName = u"NvTestOwner";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"NvTestOwner", u"Owner", WS_VISIBLE, 0, 0, 240, 294, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(DialogHeadless, TheOwnerIsDisabledWhileTheDialogRuns) {
  // Set before the dialog starts, because RecordingProc looks at the owner during WM_INITDIALOG.
  record_.owner = MakeOwner();
  ASSERT_NE(record_.owner, nullptr);
  TemplateWriter w(WS_POPUP | WS_CAPTION, 0, 0, 100, 60, u"Setup");
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, SetupTemplate(&w), record_.owner, &RecordingProc, 0), 120);
  EXPECT_FALSE(record_.ownerEnabled);
  // Enabled again once the call has returned; otherwise the program's window would stay dead to
  // input.
  EXPECT_TRUE(IsWindowEnabled(record_.owner));
  DestroyWindow(record_.owner);
}

TEST_F(DialogHeadless, FailuresAreReportedAndLeaveNothingBehind) {
  TemplateWriter w(WS_POPUP | WS_CAPTION, 0, 0, 100, 60, u"Broken");
  // The first control can be made and the second cannot, so the failure comes with the dialog half
  // built and has to take the first part down again.
  w.Item(WS_CHILD | WS_VISIBLE, 4, 4, 80, 10, 10, dlgtest::kControlClass, u"Label")
      .Item(WS_CHILD | WS_VISIBLE, 4, 20, 80, 12, 11, u"NoSuchControlClass", u"x");
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, w.Get(), nullptr, &RecordingProc, 0), -1);
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, w.Get(), nullptr, &RecordingProc, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_TRUE(record_.seen.empty());  // no WM_INITDIALOG for a dialog that could not be made
  EXPECT_EQ(FindWindowW(u"Dialog", nullptr), nullptr);

  TemplateWriter ok(WS_POPUP, 0, 0, 10, 10, u"x");
  // An owner that is no window gives 0, unlike the -1 for a template that is missing or cannot be
  // built.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, ok.Get(), (HWND)(uintptr_t)0x7FFF0000, &RecordingProc, 0), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, nullptr, nullptr, &RecordingProc, 0), -1);
  HWND notADialog = MakeOwner();
  // An ordinary window has no dialog state to end, so the call must refuse it.
  EXPECT_FALSE(EndDialog(notADialog, 1));
  DestroyWindow(notADialog);
}

// A dialog class of the program's own, as the settings program registers with the dialog
// class's window bytes and DefDlgProcW behind its own procedure.
LRESULT OwnDialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcW(hwnd, msg, wParam, lParam);
}

std::vector<Seen> g_ownSeen;
// Keeps every message, as the test later searches the list for the command that closing posts.
INT_PTR OwnProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_ownSeen.push_back({msg, wParam, lParam});
  if (msg == WM_USER + 5) {
    // The return value of a dialog procedure only says whether the message was handled. The answer
    // for the sender goes into DWL_MSGRESULT, and TRUE makes it count.
    SetWindowLongW(dlg, DWL_MSGRESULT, 42);
    return TRUE;
  }
  return msg == WM_INITDIALOG;
}
// Answers another message with another value, so 77 can only come from this procedure and not from
// OwnProc.
INT_PTR OtherProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_USER + 6) return FALSE;
  SetWindowLongW(dlg, DWL_MSGRESULT, 77);
  return TRUE;
}

TEST_F(DialogHeadless, AModelessDialogOfItsOwnClassWithTheDefaultBehaviour) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &OwnDialogClassProc;
  // DWL_MSGRESULT, DWL_DLGPROC and DWL_USER are offsets into these extra bytes, so a dialog class
  // without them has no room for its state.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = u"NvOwnDialog";
  ASSERT_NE(RegisterClassW(&wc), 0);
  TemplateWriter w(WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, u"Own", 0, u"", u"NvOwnDialog");
  w.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | dlgtest::kPush, 4, 20, 80, 12, IDCANCEL, dlgtest::kControlClass, u"Cancel");
  HWND dlg = CreateDialogIndirectParamW(nullptr, w.Get(), nullptr, &OwnProc, 9);
  ASSERT_NE(dlg, nullptr);
  // A modeless dialog is shown by its creation only because the template has WS_VISIBLE.
  EXPECT_TRUE(IsWindowVisible(dlg));
  char16_t cls[32] = {};
  GetClassNameW(dlg, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"NvOwnDialog");

  EXPECT_EQ(SendMessageW(dlg, WM_USER + 5, 0, 0), 42);  // DWL_MSGRESULT of a handled message
  EXPECT_EQ(GetWindowLongW(dlg, DWL_DLGPROC), (LONG_PTR)&OwnProc);
  SetWindowLongW(dlg, DWL_USER, (LONG_PTR)&g_ownSeen);
  EXPECT_EQ(GetWindowLongW(dlg, DWL_USER), (LONG_PTR)&g_ownSeen);  // a pointer kept whole

  // The only button is a plain push button, so there is no default yet. Once one is set, the
  // answer carries its id in the low word and DC_HASDEFID in the high word.
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), 0);
  EXPECT_TRUE(SendMessageW(dlg, DM_SETDEFID, 1037, 0));
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELONG(1037, DC_HASDEFID));

  // Closing is Cancel, posted; the program's loop passes it through IsDialogMessageW.
  g_ownSeen.clear();
  // WM_CLOSE only posts the command, so nothing has arrived when this returns; the loop below has
  // to deliver it.
  SendMessageW(dlg, WM_CLOSE, 0, 0);
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // IsDialogMessageW has already delivered a message when it answers TRUE; dispatching it as
    // well would handle it twice.
    if (!IsDialogMessageW(dlg, &msg)) DispatchMessageW(&msg);
  }
  bool cancelled = false;
  for (const Seen& s : g_ownSeen) {
    // The command must also name the Cancel button's window in lParam, as a real press would.
    cancelled = cancelled || (s.msg == WM_COMMAND && LOWORD(s.wParam) == IDCANCEL &&
                              (HWND)s.lParam == GetDlgItem(dlg, IDCANCEL));
  }
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(IsWindow(dlg));  // closing does not destroy a dialog by itself

  // Replacing the dialog procedure in its slot takes effect at once.
  SetWindowLongW(dlg, DWL_DLGPROC, (LONG_PTR)&OtherProc);
  EXPECT_EQ(SendMessageW(dlg, WM_USER + 6, 0, 0), 77);
  EXPECT_TRUE(DestroyWindow(dlg));
}

TEST_F(DialogHeadless, TheScriptIsSharedWithTheDevicesOtherPrograms) {
  // The first line is for a box, yet the child's dialog passes over it and takes "end 3". IDNO
  // stays for the box that this process opens afterwards.
  WriteScript("IDNO\ndialog end 3\n");
  std::u16string exe = nvtest::InstallSelf();
  // A variable of its own, because CreateProcessW may write into the command line it is given.
  std::u16string cmd = u"nvchild:runDialog";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  // The exit code is final only after the process has ended. The wait also fixes the order of the
  // log, with the child's line first.
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), (DWORD)WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(MessageBoxW(nullptr, u"Keep the settings?", u"Nimbova", MB_YESNO), IDNO);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "dialog caption=\"Child dialog\" end=3 by=script");
  EXPECT_EQ(lines[1], "caption=\"Nimbova\" text=\"Keep the settings?\" type=0x00000004 answer=IDNO by=script");
}

// Programs make dialog classes of their own with the dialog class's window bytes.
TEST_F(DialogHeadless, TheDialogClassCanBeAskedFor) {
  WNDCLASSW dialog{};
  // The name is asked for in capitals and still found: class names are compared without regard to
  // case, as the lookup of "nimbova options" below shows too.
  ASSERT_TRUE(GetClassInfoW(nullptr, u"DIALOG", &dialog));
  EXPECT_EQ(dialog.cbWndExtra, DLGWINDOWEXTRA);
  EXPECT_EQ(dialog.lpfnWndProc, &DefDlgProcW);
  WNDCLASSW own{};
  own.lpfnWndProc = &OwnDialogClassProc;
  own.cbWndExtra = dialog.cbWndExtra;
  own.lpszClassName = u"Nimbova Options";
  ASSERT_NE(RegisterClassW(&own), 0);
  WNDCLASSW back{};
  ASSERT_TRUE(GetClassInfoW(nullptr, u"nimbova options", &back));
  EXPECT_EQ(back.lpfnWndProc, &OwnDialogClassProc);
  EXPECT_FALSE(GetClassInfoW(nullptr, u"No Such Class", &back));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_DOES_NOT_EXIST);
}

// The standard controls are there before the program makes a window, as the system's are.
TEST_F(DialogHeadless, StandardControlsCanBeAskedForBeforeAnyWindow) {
  // This test makes no window before asking, so the classes cannot owe their registration to one
  // made here.
  for (const char16_t* name : {u"BUTTON", u"static", u"Dialog"}) {
    WNDCLASSW info{};
    EXPECT_TRUE(GetClassInfoW(nullptr, name, &info)) << nvtext::ToUtf8(name);
    EXPECT_NE(info.lpfnWndProc, nullptr);
  }
}

}  // namespace
