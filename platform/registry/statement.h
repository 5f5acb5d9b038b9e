// One use of a prepared statement of the store: bound, stepped, read, and reset with its
// bindings cleared when the scope ends, so that the next use starts clean.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "platform/registry/registry_store.h"

namespace nvreg {

class Statement {
 public:
  Statement(RegistryStore& store, StmtId id);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  [[nodiscard]] bool ok() const { return st_ != nullptr; }
  void Bind(int i, int64_t v);
  void Bind(int i, const std::u16string& s);
  void BindBlob(int i, const void* p, int n);
  // SQLITE_ROW, SQLITE_DONE or an error. Waits out a busy store up to the busy time-out.
  [[nodiscard]] int Step();

  [[nodiscard]] bool IsNull(int col);
  [[nodiscard]] std::u16string Text(int col);
  // A text column into a buffer kept by the caller (see the source).
  void TextInto(int col, std::u16string* out);
  [[nodiscard]] int64_t Int(int col);
  [[nodiscard]] const BYTE* Blob(int col);
  [[nodiscard]] int Bytes(int col);

 private:
  sqlite3_stmt* st_ = nullptr;
  StmtId id_;
};

// Forgets what an earlier write met (see write_refusal.h); every write calls it first, reads
// never do, and a group's commit keeps what its writes met.
void ForgetWriteRefusal();

// Runs a statement without bindings or rows (BEGIN, COMMIT, ROLLBACK); true when it completed.
[[nodiscard]] bool RunSimple(RegistryStore& store, StmtId id);

}  // namespace nvreg
