// The connection manager: the device's network destinations, establishing and releasing a
// connection to one of them, its status, the current connections in detail and the proxy
// extension's configuration.
//
// The device is connected when the host has a working network interface (up, running, not
// loopback, with a routable address); the device settings under HKEY_LOCAL_MACHINE "Platform"
// can force the answer and describe the connection:
//   "Network"             "auto" (default), "connected" or "disconnected"
//   "NetworkType"         kinds of the current connection, separated by commas: "nic"
//                         (default), "cellular", "pc" (desktop pass-through)
//   "CellularProvider"    the carrier's name while a cellular connection is up
//   "NetworkDestinations" the destinations, separated by ';' (default "The Internet;Work")
//   "Proxy"               the device's HTTP proxy, "host:port" (default none)
//   "ProxyBypass"         hosts reached without that proxy
// Every destination is reachable while the device is connected. Nothing is ever dialled.
#pragma once

#include "platform/base/types.h"

// ---- Destinations ---------------------------------------------------------------------------

#define CONNMGR_MAX_DESC 128

typedef struct _CONNMGR_DESTINATION_INFO {
  GUID guid;
  TCHAR szDescription[CONNMGR_MAX_DESC];
  BOOL fSecure;
} CONNMGR_DESTINATION_INFO;

// The two standard destinations; further ones named in the settings get identifiers derived
// from their names, the same on every call.
inline const GUID IID_DestNetInternet = {0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};
inline const GUID IID_DestNetCorp = {0xA1182988, 0x0D73, 0x439E, {0x87, 0xAD, 0x2A, 0x5B, 0x36, 0x9F, 0x80, 0x8B}};

// S_OK with destination nIndex (from 0); E_FAIL past the last one.
HRESULT ConnMgrEnumDestinations(int nIndex, CONNMGR_DESTINATION_INFO* pDestInfo);

// ---- Connections ----------------------------------------------------------------------------

#define CONNMGR_PARAM_GUIDDESTNET 0x1
#define CONNMGR_PARAM_MAXCOST 0x2
#define CONNMGR_PARAM_MINRCVBW 0x4
#define CONNMGR_PARAM_MAXCONNLATENCY 0x8

#define CONNMGR_FLAG_PROXY_HTTP 0x1
#define CONNMGR_FLAG_PROXY_WAP 0x2
#define CONNMGR_FLAG_PROXY_SOCKS4 0x4
#define CONNMGR_FLAG_PROXY_SOCKS5 0x8
#define CONNMGR_FLAG_NO_ERROR_MSGS 0x40

#define CONNMGR_PRIORITY_VOICE 0x20000
#define CONNMGR_PRIORITY_USERINTERACTIVE 0x08000
#define CONNMGR_PRIORITY_USERBACKGROUND 0x02000
#define CONNMGR_PRIORITY_USERIDLE 0x00800
#define CONNMGR_PRIORITY_HIPRIBKGND 0x00200
#define CONNMGR_PRIORITY_IDLEBKGND 0x00080
#define CONNMGR_PRIORITY_EXTERNALINTERACTIVE 0x00020
#define CONNMGR_PRIORITY_LOWBKGND 0x00008
#define CONNMGR_PRIORITY_CACHED 0x00002

typedef struct _CONNMGR_CONNECTIONINFO {
  DWORD cbSize;
  DWORD dwParams;
  DWORD dwFlags;
  DWORD dwPriority;
  BOOL bExclusive;
  BOOL bDisabled;  // a status query only: nothing is brought up
  GUID guidDestNet;
  HWND hWnd;
  UINT uMsg;
  LPARAM lParam;
  ULONG ulMaxCost;
  ULONG ulMinRcvBw;
  ULONG ulMaxConnLatency;
} CONNMGR_CONNECTIONINFO;

// The record's size on the handheld; a request may give this or sizeof(CONNMGR_CONNECTIONINFO).
#define CONNMGR_CONNECTIONINFO_HANDHELD_SIZE 64

#define CONNMGR_STATUS_UNKNOWN 0x00
#define CONNMGR_STATUS_CONNECTED 0x10
#define CONNMGR_STATUS_SUSPENDED 0x11
#define CONNMGR_STATUS_DISCONNECTED 0x20
#define CONNMGR_STATUS_CONNECTIONFAILED 0x21
#define CONNMGR_STATUS_CONNECTIONCANCELED 0x22
#define CONNMGR_STATUS_CONNECTIONDISABLED 0x23
#define CONNMGR_STATUS_NOPATHTODESTINATION 0x24
#define CONNMGR_STATUS_WAITINGFORPATH 0x40
#define CONNMGR_STATUS_WAITINGFORPHONE 0x41
#define CONNMGR_STATUS_PHONEOFF 0x42
#define CONNMGR_STATUS_EXCLUSIVECONFLICT 0x43
#define CONNMGR_STATUS_NORESOURCES 0x44
#define CONNMGR_STATUS_CONNECTIONLINKFAILED 0x45
#define CONNMGR_STATUS_AUTHENTICATIONFAILED 0x46
#define CONNMGR_STATUS_WAITINGCONNECTION 0x80
#define CONNMGR_STATUS_WAITINGFORRESOURCE 0x81
#define CONNMGR_STATUS_WAITINGFORNETWORK 0x82
#define CONNMGR_STATUS_WAITINGDISCONNECTION 0x83
#define CONNMGR_STATUS_WAITINGCONNECTIONABORT 0x84

// Asks for a connection to the destination (CONNMGR_PARAM_GUIDDESTNET) and reports its status.
// While the device is connected: S_OK, a connection handle in *phConnection (release it with
// ConnMgrReleaseConnection) and CONNMGR_STATUS_CONNECTED, also for a request marked disabled.
// Otherwise E_FAIL, no handle and CONNMGR_STATUS_NOPATHTODESTINATION, or
// CONNMGR_STATUS_CONNECTIONDISABLED for a request marked disabled. An unknown destination
// gives E_FAIL with CONNMGR_STATUS_NOPATHTODESTINATION; a bad record E_INVALIDARG.
HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* pConnInfo, HANDLE* phConnection,
                                       DWORD dwTimeout, DWORD* pdwStatus);
// Closes the connection handle; lCache is accepted and has no effect.
HRESULT ConnMgrReleaseConnection(HANDLE hConnection, LONG lCache);
// CONNMGR_STATUS_CONNECTED while the device is connected, else CONNMGR_STATUS_DISCONNECTED.
HRESULT ConnMgrConnectionStatus(HANDLE hConnection, DWORD* pdwStatus);

// ---- The current connections in detail -----------------------------------------------------

#define CM_CONNTYPE_UNKNOWN 0
#define CM_CONNTYPE_CELLULAR 1
#define CM_CONNTYPE_NIC 2
#define CM_CONNTYPE_BLUETOOTH 3
#define CM_CONNTYPE_UNIMODEM 4
#define CM_CONNTYPE_VPN 5
#define CM_CONNTYPE_PROXY 6
#define CM_CONNTYPE_PC 7

#define CM_CONNSUBTYPE_UNKNOWN 0
#define CM_CONNSUBTYPE_CELLULAR_GPRS 2
#define CM_CONNSUBTYPE_NIC_ETHERNET 1
#define CM_CONNSUBTYPE_PC_DESKTOPPASSTHROUGH 1

#define CONNMGRDETAILEDSTATUS_VERSION 1

#define CONNMGRDETAILEDSTATUS_PARAM_TYPE 0x00000001
#define CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE 0x00000002
#define CONNMGRDETAILEDSTATUS_PARAM_DESTNET 0x00000004
#define CONNMGRDETAILEDSTATUS_PARAM_SOURCENET 0x00000008
#define CONNMGRDETAILEDSTATUS_PARAM_FLAGS 0x00000010
#define CONNMGRDETAILEDSTATUS_PARAM_SECURE 0x00000020
#define CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION 0x00000040
#define CONNMGRDETAILEDSTATUS_PARAM_ADAPTERNAME 0x00000080
#define CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS 0x00000100
#define CONNMGRDETAILEDSTATUS_PARAM_LASTCONNECT 0x00000200
#define CONNMGRDETAILEDSTATUS_PARAM_SIGNALQUALITY 0x00000400
#define CONNMGRDETAILEDSTATUS_PARAM_IPADDR 0x00000800

typedef struct _CONNMGR_CONNECTION_DETAILED_STATUS {
  struct _CONNMGR_CONNECTION_DETAILED_STATUS* pNext;
  DWORD dwVer;
  DWORD dwParams;  // which of the fields below are filled in
  DWORD dwType;
  DWORD dwSubtype;
  DWORD dwFlags;
  DWORD dwSecure;
  GUID guidDestNet;
  GUID guidSourceNet;
  TCHAR* szDescription;
  TCHAR* szAdapterName;
  DWORD dwConnectionStatus;
  SYSTEMTIME LastConnectTime;
  DWORD dwSignalQuality;
  void* pIPAddr;  // never filled in
} CONNMGR_CONNECTION_DETAILED_STATUS;

// The connections up now, as a list in the caller's buffer (each record's texts stored behind
// the records). *pcbBufferSize is the buffer's size in bytes; a buffer too small (or null) gives
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) with the size needed. Nothing up: S_OK with
// *pcbBufferSize 0. While the device is connected the list holds a network card
// (CM_CONNTYPE_NIC, adapter = the host interface), a cellular connection (CM_CONNTYPE_CELLULAR,
// description = the carrier's name) and a desktop pass-through (CM_CONNTYPE_PC), as
// "NetworkType" says, each connected to "The Internet".
HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* pStatusBuffer,
                                   DWORD* pcbBufferSize);

// ---- The proxy extension --------------------------------------------------------------------

// {AF96B0BD-A481-482C-A094-A8448767A0C0}
inline const GUID IID_ConnPrv_IProxyExtension = {0xAF96B0BD, 0xA481, 0x482C, {0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0}};

#define CMPROXY_PROXYSERVER_MAXSIZE 256
#define CMPROXY_USERNAME_MAXSIZE 32
#define CMPROXY_PASSWORD_MAXSIZE 32
#define CMPROXY_EXTRAINFO_MAXSIZE 256
#define CMPROXY_PROXYOVERRIDE_MAXSIZE 64

typedef struct _PROXY_CONFIG {
  DWORD dwType;  // in: the kind of proxy asked for (CONNMGR_FLAG_PROXY_HTTP)
  BOOL dwEnable;
  TCHAR szProxyServer[CMPROXY_PROXYSERVER_MAXSIZE];
  TCHAR szUsername[CMPROXY_USERNAME_MAXSIZE];
  TCHAR szPassword[CMPROXY_PASSWORD_MAXSIZE];
  TCHAR szProxyOverride[CMPROXY_PROXYOVERRIDE_MAXSIZE];
  TCHAR szExtraInfo[CMPROXY_EXTRAINFO_MAXSIZE];
} PROXY_CONFIG;

// With the proxy extension's identifier and a PROXY_CONFIG (cbParamSize at least its size)
// asking for CONNMGR_FLAG_PROXY_HTTP: S_OK and the device's proxy ("Proxy", "ProxyBypass") for
// a connection handle while the device has a proxy; E_FAIL when it has none or another kind is
// asked for. The device proxy carries no user name or password. Any other provider: E_NOTIMPL.
HRESULT ConnMgrProviderMessage(HANDLE hConnection, const GUID* pguidProvider, DWORD* pdwIndex,
                               DWORD dwMsg1, DWORD dwMsg2, BYTE* pParams, ULONG cbParamSize);
