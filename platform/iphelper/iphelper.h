// The IP Helper's address table: the device's IPv4 addresses, which the automatic trigger counts
// to notice a network change.
#pragma once

#include "platform/base/types.h"

typedef ULONG* PULONG;

typedef struct _MIB_IPADDRROW {
  DWORD dwAddr;  // network byte order
  DWORD dwIndex;
  DWORD dwMask;  // network byte order
  DWORD dwBCastAddr;
  DWORD dwReasmSize;
  unsigned short unused1;
  unsigned short wType;
} MIB_IPADDRROW, *PMIB_IPADDRROW;

typedef struct _MIB_IPADDRTABLE {
  DWORD dwNumEntries;
  MIB_IPADDRROW table[1];
} MIB_IPADDRTABLE, *PMIB_IPADDRTABLE;

// The addresses of the host's interfaces that are up, loopback included; while the device's
// network setting says "disconnected", the loopback addresses alone. NO_ERROR; with too small a
// buffer ERROR_INSUFFICIENT_BUFFER and the size needed in *pdwSize; ERROR_INVALID_PARAMETER
// without a size. bOrder sorts the rows by address.
DWORD GetIpAddrTable(PMIB_IPADDRTABLE pIpAddrTable, PULONG pdwSize, BOOL bOrder);
