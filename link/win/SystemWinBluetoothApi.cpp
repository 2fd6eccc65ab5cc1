// The real Win32 calls behind WinBluetoothApi: each method is the call it names and nothing
// more, since only a computer with a Bluetooth radio reaches this file.
#include "link/win/WinBluetoothApi.h"

namespace vandrel {
namespace {

class SystemWinBluetoothApi final : public WinBluetoothApi {
 public:
  // Asks for Winsock 2.2. started_ records whether startup succeeded, so the destructor calls
  // WSACleanup only to balance a successful WSAStartup. If startup fails, the object is still
  // made, and its socket calls then fail with WSANOTINITIALISED, which WsaLastError reports.
  SystemWinBluetoothApi() {
    WSADATA data{};
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~SystemWinBluetoothApi() override {
    if (started_) WSACleanup();
  }
  // Copies are deleted because each copy would call WSACleanup again for the one WSAStartup its
  // original made.
  SystemWinBluetoothApi(const SystemWinBluetoothApi&) = delete;
  SystemWinBluetoothApi& operator=(const SystemWinBluetoothApi&) = delete;

  HBLUETOOTH_RADIO_FIND FindFirstRadio(HANDLE* radio) override {
    // The search parameters carry no filter. dwSize must hold the structure's size, or the call
    // rejects them.
    BLUETOOTH_FIND_RADIO_PARAMS params{};
    params.dwSize = sizeof params;
    return BluetoothFindFirstRadio(&params, radio);
  }
  BOOL FindNextRadio(HBLUETOOTH_RADIO_FIND find, HANDLE* radio) override {
    return BluetoothFindNextRadio(find, radio);
  }
  void FindRadioClose(HBLUETOOTH_RADIO_FIND find) override { BluetoothFindRadioClose(find); }
  DWORD GetRadioInfo(HANDLE radio, BLUETOOTH_RADIO_INFO* info) override {
    return BluetoothGetRadioInfo(radio, info);
  }
  BOOL IsConnectable(HANDLE radio) override { return BluetoothIsConnectable(radio); }
  // A radio handle returned by the radio search is a plain kernel handle, so CloseHandle releases
  // it.
  void CloseRadio(HANDLE radio) override { CloseHandle(radio); }
  // GetLastError is per thread and overwritten by later calls, so ask it right after the call that
  // failed.
  DWORD LastError() override { return GetLastError(); }

  HBLUETOOTH_DEVICE_FIND FindFirstDevice(BLUETOOTH_DEVICE_SEARCH_PARAMS* params,
                                         BLUETOOTH_DEVICE_INFO* info) override {
    return BluetoothFindFirstDevice(params, info);
  }
  BOOL FindNextDevice(HBLUETOOTH_DEVICE_FIND find, BLUETOOTH_DEVICE_INFO* info) override {
    return BluetoothFindNextDevice(find, info);
  }
  void FindDeviceClose(HBLUETOOTH_DEVICE_FIND find) override { BluetoothFindDeviceClose(find); }
  DWORD GetDeviceInfo(HANDLE radio, BLUETOOTH_DEVICE_INFO* info) override {
    return BluetoothGetDeviceInfo(radio, info);
  }
  DWORD RegisterForAuthenticationEx(const BLUETOOTH_DEVICE_INFO* info,
                                    HBLUETOOTH_AUTHENTICATION_REGISTRATION* registration,
                                    PFN_AUTHENTICATION_CALLBACK_EX callback,
                                    void* context) override {
    return static_cast<DWORD>(
        BluetoothRegisterForAuthenticationEx(info, registration, callback, context));
  }
  void UnregisterAuthentication(HBLUETOOTH_AUTHENTICATION_REGISTRATION registration) override {
    BluetoothUnregisterAuthentication(registration);
  }
  DWORD SendAuthenticationResponseEx(HANDLE radio,
                                     BLUETOOTH_AUTHENTICATE_RESPONSE* response) override {
    return static_cast<DWORD>(BluetoothSendAuthenticationResponseEx(radio, response));
  }
  DWORD AuthenticateDeviceEx(HANDLE radio, BLUETOOTH_DEVICE_INFO* info,
                             BLUETOOTH_AUTHENTICATION_REQUIREMENTS requirements) override {
    // No owner window and no out-of-band data are passed, so the requirements alone choose the
    // pairing method.
    return static_cast<DWORD>(
        BluetoothAuthenticateDeviceEx(nullptr, radio, info, nullptr, requirements));
  }
  DWORD RemoveDevice(const BLUETOOTH_ADDRESS* address) override {
    BLUETOOTH_ADDRESS copy = *address;
    return BluetoothRemoveDevice(&copy);
  }

  SOCKET Socket(int family, int type, int protocol) override {
    return socket(family, type, protocol);
  }
  int SetSockOpt(SOCKET s, int level, int name, const char* value, int size) override {
    return setsockopt(s, level, name, value, size);
  }
  int Connect(SOCKET s, const sockaddr* address, int size) override {
    return connect(s, address, size);
  }
  int Send(SOCKET s, const char* bytes, int size) override { return send(s, bytes, size, 0); }
  // recv returns 0 when the peer has closed the connection, and SOCKET_ERROR on failure, with the
  // cause in WsaLastError.
  int Recv(SOCKET s, char* bytes, int size) override { return recv(s, bytes, size, 0); }
  int CloseSocket(SOCKET s) override { return closesocket(s); }
  int WsaLastError() override { return WSAGetLastError(); }
  WSAEVENT NewEvent() override { return WSACreateEvent(); }
  void CloseEvent(WSAEVENT event) override { WSACloseEvent(event); }
  // WSAEventSelect puts the socket into non-blocking mode and signals the event on the selected
  // network events; EnumNetworkEvents reads and clears those records and resets the event.
  int EventSelect(SOCKET s, WSAEVENT event, long events) override {
    return WSAEventSelect(s, event, events);
  }
  int EnumNetworkEvents(SOCKET s, WSAEVENT event, WSANETWORKEVENTS* events) override {
    return WSAEnumNetworkEvents(s, event, events);
  }

 private:
  bool started_ = false;
};

}  // namespace

// Each instance made here runs its own WSAStartup and WSACleanup; Winsock counts these, so
// instances may overlap.
std::shared_ptr<WinBluetoothApi> MakeSystemWinBluetoothApi() {
  return std::make_shared<SystemWinBluetoothApi>();
}

}  // namespace vandrel
