// The one store of every option record's changes. A writer names what it changed (a
// COptionsPatch: a setter names its one value, a page the values the person changed, a menu
// toggle its one bit); the store writes just those over what is stored now, in one registry
// change, and once the change is kept tells every program ("Nimbova Options Changed"), so that
// an open console, item or settings page shows it at once. No writer sends its own notice.
#pragma once

#include "core/base/StoredValues.h"

// Writes the patch's values in one registry change: all of them, or none when one write fails
// (a log line names it). A value of bits is read as stored now and only the patch's bits are
// changed in it. True when every value was kept. An empty patch, or one whose values are all
// stored so already, writes nothing, tells no one and is true. Inside an open change group the
// notice waits for the group's commit, and a group of many stores is told once.
[[nodiscard]] bool StoreOptionsPatch(const COptionsPatch& patch);

// A setter of a record with a table: keeps the value in the member and stores it at once.
template <class Record, class Member>
bool StoreOptionValue(const CStoredTable<Record>& table, Record* record, Member Record::*member,
                      Member value) {
  COptionsPatch patch;
  if (!table.Change(record, member, value, &patch)) return false;
  return StoreOptionsPatch(patch);
}
