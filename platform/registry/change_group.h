// Many writes over many keys as one change of the registry. A program that replaces a whole
// configuration (the settings program's import: every location's key deleted, then hundreds of
// keys written) must never leave the device with half of it, whatever stops the program; one
// change also costs one commit instead of one per value. While a group is open every registry
// write of this process, on any thread, joins its transaction, and its own reads see what it
// wrote; the other programs go on seeing the registry as it was until the group commits, and
// their writes wait for it. The handheld has no such call; it is the layer's own.
//
// Groups nest: only the outermost end commits or abandons. A write inside the group that fails
// is undone alone and reported as it would be outside one; a group whose transaction was lost
// can only be abandoned (its writes made after the loss fail).
#pragma once

#include <functional>

#include "platform/base/types.h"

namespace nvreg {

// Opens a group (the store's write lock is taken now, waiting out other writers as a write
// does). ERROR_SUCCESS or the error code, also left as the thread's last error.
[[nodiscard]] LONG BeginChangeGroup();
// Ends the innermost group. The outermost commits every write of the group in one change, or
// none: ERROR_SUCCESS, or an error code (ERROR_CANTWRITE) with the registry as before the group.
[[nodiscard]] LONG CommitChangeGroup();
// Ends the innermost group dropping its writes; an inner group dooms the whole group.
void AbandonChangeGroup();

// Runs the action once what this process wrote so far is kept where the other programs read it:
// at once when no group is open, else right after the outermost group commits (on the thread
// that commits, outside the registry's lock). Dropped when the group is abandoned or its commit
// fails: nothing was kept, so there is nothing to tell. An action given with a tag that is
// already waiting is not added again, so that many changes of one group are told once.
// A program tells others of a change by it: a notice sent while a group is still open would
// let them read the registry as it was before the change.
void WhenCommitted(std::function<void()> action, const void* tag = nullptr);

// A group for a scope: abandoned at the end unless committed.
class ChangeGroup {
 public:
  ChangeGroup() : open_(BeginChangeGroup() == ERROR_SUCCESS) {}
  ~ChangeGroup() {
    if (open_) AbandonChangeGroup();
  }
  ChangeGroup(const ChangeGroup&) = delete;
  ChangeGroup& operator=(const ChangeGroup&) = delete;

  [[nodiscard]] bool IsOpen() const { return open_; }
  [[nodiscard]] LONG Commit() {
    if (!open_) return ERROR_CANTWRITE;
    open_ = false;
    return CommitChangeGroup();
  }

 private:
  bool open_;
};

}  // namespace nvreg
