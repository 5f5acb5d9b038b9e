// Running dialogs: the modal run with its loop and the rest of the program held, modeless
// dialogs, and the end of a dialog.
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_answers.h"
#include "platform/dialog/dialog_builder.h"
#include "platform/dialog/dialog_state.h"
#include "platform/dialog/modal_loop.h"
#include "platform/dialog/user_at_screen.h"

using namespace nvdlg;

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam) {
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  FocusReturn focus;
  ProgramHold held(owner);
  HWND dialog = DialogBuilder::Build(instance, dialogTemplate, owner, dialogProc, initParam, true);
  if (!dialog) return -1;
  auto ended = [dialog] {
    DialogState* s = DialogRegistry::Find(dialog);
    return !s || s->ended;
  };
  DialogAnswers answers(dialog);
  ModalLoop::Idle idle;
  const bool person = UserAtScreen();
  if (!person) idle = [&answers] { answers.Next(); };
  LoopOutcome outcome = ModalLoop::Run(ended, [dialog](MSG& m) { return IsDialogMessageW(dialog, &m) != FALSE; }, idle);
  DialogState* state = DialogRegistry::Find(dialog);
  INT_PTR result = state && state->ended ? state->result : (outcome == LoopOutcome::Failed ? -1 : 0);
  // What a person answered is recorded as the script's answers are.
  if (person) answers.RecordEnd(result, "person");
  // The program is enabled again before the dialog goes, so that the owner becomes the active
  // window.
  held.Release();
  if (IsWindow(dialog)) DestroyWindow(dialog);
  focus.Restore();
  return result;
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam) {
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return DialogBuilder::Build(instance, dialogTemplate, owner, dialogProc, initParam, false);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState* state = DialogRegistry::Find(dialog);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A second call before the loop ends replaces the result, as on the handheld.
  state->result = result;
  if (state->ended) return TRUE;
  state->ended = true;
  ShowWindow(dialog, SW_HIDE);
  // Wakes the dialog's loop, which looks for the end after each message.
  PostMessageW(dialog, WM_NULL, 0, 0);
  return TRUE;
}
