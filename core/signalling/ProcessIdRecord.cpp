/*
 * Records the process id on construction and forgets it on destruction, both under one uncopied
 * name pointer, which must stay valid throughout.
 */
#include "core/signalling/ProcessIdRecord.h"

#include "core/signalling/ProcessControl.h"
#include "core/signalling/Verify.h"

CProcessIdRecord::CProcessIdRecord(LPCWSTR valueName) : m_ValueName(valueName) {
  NV_VERIFY(valueName != nullptr);
  (void)RecordProcessId(valueName);
}

CProcessIdRecord::~CProcessIdRecord() { ForgetProcessId(m_ValueName); }
