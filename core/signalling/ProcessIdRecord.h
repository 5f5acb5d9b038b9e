// A program's process id recorded under its value for as long as it runs: written when the
// record is made, removed again when it goes at a normal end (only while the value still holds
// this process's id, so a later start that recorded itself keeps its own). A program that is
// ended or crashes leaves the value behind, as ProcessControl.h describes.
#pragma once

#include "platform/base/types.h"

class CProcessIdRecord {
 public:
  explicit CProcessIdRecord(LPCWSTR valueName);
  ~CProcessIdRecord();
  CProcessIdRecord(const CProcessIdRecord&) = delete;
  CProcessIdRecord& operator=(const CProcessIdRecord&) = delete;

 private:
  LPCWSTR m_ValueName;
};
