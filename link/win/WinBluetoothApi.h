// Every Win32 call the Windows radio backend makes, one virtual method each, so that a fake can
// stand in for the radio and the Bluetooth stack in tests. The methods keep the Win32 names,
// arguments and results; the backend alone decides what they mean.
//
// Threads: the inquiry (FindFirstDevice/FindNextDevice/FindDeviceClose) and the pairing
// (AuthenticateDeviceEx, and the authentication callback calling SendAuthenticationResponseEx)
// run on worker threads; every other call is made on the UI thread.
#pragma once

// In this order: winsock2.h before windows.h, and windows.h before the Bluetooth headers.
#include <winsock2.h>

#include <windows.h>

#include <bluetoothapis.h>
#include <ws2bth.h>

#include <memory>

namespace vandrel {

class WinBluetoothApi {
 public:
  virtual ~WinBluetoothApi() = default;

  // Radios (bthprops).
  virtual HBLUETOOTH_RADIO_FIND FindFirstRadio(HANDLE* radio) = 0;
  virtual BOOL FindNextRadio(HBLUETOOTH_RADIO_FIND find, HANDLE* radio) = 0;
  virtual void FindRadioClose(HBLUETOOTH_RADIO_FIND find) = 0;
  virtual DWORD GetRadioInfo(HANDLE radio, BLUETOOTH_RADIO_INFO* info) = 0;
  // Off radios do not take connections: this is the radio's on/off state.
  virtual BOOL IsConnectable(HANDLE radio) = 0;
  virtual void CloseRadio(HANDLE radio) = 0;
  // The thread's last Win32 error, read right after a call that failed.
  virtual DWORD LastError() = 0;

  // Devices, pairing (bthprops).
  virtual HBLUETOOTH_DEVICE_FIND FindFirstDevice(BLUETOOTH_DEVICE_SEARCH_PARAMS* params,
                                                 BLUETOOTH_DEVICE_INFO* info) = 0;
  virtual BOOL FindNextDevice(HBLUETOOTH_DEVICE_FIND find, BLUETOOTH_DEVICE_INFO* info) = 0;
  virtual void FindDeviceClose(HBLUETOOTH_DEVICE_FIND find) = 0;
  virtual DWORD GetDeviceInfo(HANDLE radio, BLUETOOTH_DEVICE_INFO* info) = 0;
  virtual DWORD RegisterForAuthenticationEx(const BLUETOOTH_DEVICE_INFO* info,
                                            HBLUETOOTH_AUTHENTICATION_REGISTRATION* registration,
                                            PFN_AUTHENTICATION_CALLBACK_EX callback,
                                            void* context) = 0;
  virtual void UnregisterAuthentication(HBLUETOOTH_AUTHENTICATION_REGISTRATION registration) = 0;
  virtual DWORD SendAuthenticationResponseEx(HANDLE radio,
                                             BLUETOOTH_AUTHENTICATE_RESPONSE* response) = 0;
  virtual DWORD AuthenticateDeviceEx(HANDLE radio, BLUETOOTH_DEVICE_INFO* info,
                                     BLUETOOTH_AUTHENTICATION_REQUIREMENTS requirements) = 0;
  virtual DWORD RemoveDevice(const BLUETOOTH_ADDRESS* address) = 0;

  // Winsock (ws2_32). Errors are read with WsaLastError right after the failed call.
  virtual SOCKET Socket(int family, int type, int protocol) = 0;
  virtual int SetSockOpt(SOCKET socket, int level, int name, const char* value, int size) = 0;
  virtual int Connect(SOCKET socket, const sockaddr* address, int size) = 0;
  virtual int Send(SOCKET socket, const char* bytes, int size) = 0;
  virtual int Recv(SOCKET socket, char* bytes, int size) = 0;
  virtual int CloseSocket(SOCKET socket) = 0;
  virtual int WsaLastError() = 0;
  // A manual-reset event the socket signals; WSAEventSelect also makes the socket non-blocking.
  virtual WSAEVENT NewEvent() = 0;
  virtual void CloseEvent(WSAEVENT event) = 0;
  virtual int EventSelect(SOCKET socket, WSAEVENT event, long events) = 0;
  // Reads and clears what happened on the socket since the last call, and resets the event.
  virtual int EnumNetworkEvents(SOCKET socket, WSAEVENT event, WSANETWORKEVENTS* events) = 0;
};

// The computer's own Bluetooth stack and Winsock (WSAStartup for as long as it lives).
std::shared_ptr<WinBluetoothApi> MakeSystemWinBluetoothApi();

}  // namespace vandrel
