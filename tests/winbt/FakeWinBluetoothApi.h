// A Bluetooth stack and Winsock for the Windows radio backend's tests: radios, devices, an
// inquiry and a pairing that can be held inside "Windows" until the test lets them go, and one
// RFCOMM socket whose network events the test fires through a real Win32 event.
#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "link/win/WinBluetoothApi.h"

namespace vandrel::test {

// A door a call waits at on its worker thread until the test opens it.
class Gate {
 public:
  // Later Pass calls block until Open.
  void Close() {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }
  // The flag is set under the lock, and waiters are woken after it is released.
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Sets waiting_ so the test can poll Waiting to learn a worker has reached the gate. The
  // predicate wait returns at once while the gate is open and survives spurious wakeups.
  void Pass() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.wait(lock, [this] { return open_; });
    waiting_ = false;
  }
  bool Waiting() {
    const std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Open from the start, so a gate the test never closes does not hold anything up.
  bool open_ = true;
  bool waiting_ = false;
};

// Reads six two-digit hex groups at offsets 0, 3, 6 and so on, skipping the separators, most
// significant first: "00:11:22:33:44:55" gives 0x001122334455.
inline BTH_ADDR Address(const char* text) {
  BTH_ADDR address = 0;
  for (int byte = 0; byte < 6; ++byte)
    address = (address << 8) | std::strtoul(std::string(text + byte * 3, 2).c_str(), nullptr, 16);
  return address;
}

struct FakeRadio {
  BTH_ADDR address = 0;
  const wchar_t* name = L"";
  bool connectable = true;
};

struct FakeDevice {
  const wchar_t* name = L"";
  bool authenticated = false;
  bool storedName = true;  // whether GetDeviceInfo has the name, or only the inquiry saw it
};

class FakeWinBluetoothApi : public WinBluetoothApi {
 public:
  // ---- what the test sets up ----
  std::vector<FakeRadio> radios;
  DWORD radioError = ERROR_NO_MORE_ITEMS;  // FindFirstRadio's error when there is no radio
  std::map<BTH_ADDR, FakeDevice> devices;
  std::vector<BTH_ADDR> inRange;
  DWORD inquiryError = 0;  // FindFirstDevice fails with it when set
  Gate inquiryGate;
  DWORD authResult = ERROR_SUCCESS;
  BLUETOOTH_AUTHENTICATION_METHOD authMethod = BLUETOOTH_AUTHENTICATION_METHOD_LEGACY;
  Gate pairGate;
  int socketError = 0;                // socket() fails with it when set
  int connectError = WSAEWOULDBLOCK;  // connect()'s error; 0: connected at once
  int sockOptError = 0;               // setsockopt() fails with it when set
  int sendError = 0;                  // send() fails with it when set
  int recvError = 0;                  // recv() fails with it once the bytes are read
  int sendLimit = 1 << 20;            // bytes send() takes per call before it would block

  // ---- what the backend did ----
  std::mutex mutex;  // guards what worker threads write below
  // Incremented by each opened radio handle and decremented by CloseRadio, so 0 at the end means
  // every handle was closed.
  int openRadios = 0;
  std::vector<int> multipliers;
  std::vector<QByteArray> pinsSent;
  std::vector<BLUETOOTH_AUTHENTICATION_METHOD> methodsAnswered;
  int registrations = 0;
  int pairsFinished = 0;
  std::vector<BTH_ADDR> removed;
  std::vector<int> socketOptions;
  SOCKADDR_BTH connectedTo{};
  int openSockets = 0;
  int openEvents = 0;
  QByteArray sent;

  // Closes the event made by NewEvent, if any.
  ~FakeWinBluetoothApi() override {
    if (event_ != nullptr) ::CloseHandle(event_);
  }

  // Network events of the socket, as Winsock would report them, and the bytes it holds.
  void Fire(long events, int connectFailure = 0, int closeFailure = 0) {
    {
      // Events accumulate with OR until EnumNetworkEvents takes them, while each call overwrites
      // the two error codes.
      const std::lock_guard lock(mutex);
      pending_.lNetworkEvents |= events;
      pending_.iErrorCode[FD_CONNECT_BIT] = connectFailure;
      pending_.iErrorCode[FD_CLOSE_BIT] = closeFailure;
    }
    ::SetEvent(event_);
  }
  // Queues the bytes for Recv, then signals FD_READ as Winsock would when data arrives.
  void Arrive(const QByteArray& bytes) {
    {
      const std::lock_guard lock(mutex);
      incoming_ += bytes;
    }
    Fire(FD_READ);
  }
  // Copies under the lock, because FindFirstDevice appends from a worker thread.
  std::vector<int> Multipliers() {
    const std::lock_guard lock(mutex);
    return multipliers;
  }
  int PairsFinished() {
    const std::lock_guard lock(mutex);
    return pairsFinished;
  }

  // ---- radios ----
  HBLUETOOTH_RADIO_FIND FindFirstRadio(HANDLE* radio) override {
    // The address of radioNext_ serves as the find handle. Fail returns null and sets the error
    // that LastError reports.
    if (radios.empty()) return Fail(radioError);
    *radio = OpenRadio(0);
    radioNext_ = 1;
    return &radioNext_;
  }
  BOOL FindNextRadio(HBLUETOOTH_RADIO_FIND, HANDLE* radio) override {
    if (radioNext_ >= radios.size()) {
      Fail(ERROR_NO_MORE_ITEMS);
      return FALSE;
    }
    *radio = OpenRadio(radioNext_++);
    return TRUE;
  }
  void FindRadioClose(HBLUETOOTH_RADIO_FIND) override {}
  // Radio maps the handle back to its entry; at throws for a handle this fake never gave out.
  DWORD GetRadioInfo(HANDLE radio, BLUETOOTH_RADIO_INFO* info) override {
    const FakeRadio& r = Radio(radio);
    info->address.ullLong = r.address;
    wcsncpy(info->szName, r.name, BLUETOOTH_MAX_NAME_SIZE - 1);
    return ERROR_SUCCESS;
  }
  BOOL IsConnectable(HANDLE radio) override { return Radio(radio).connectable; }
  void CloseRadio(HANDLE) override {
    const std::lock_guard lock(mutex);
    --openRadios;
  }
  // lastError_ is thread_local, so each thread sees its own last error, as with GetLastError.
  DWORD LastError() override { return lastError_; }

  // ---- devices and pairing ----
  HBLUETOOTH_DEVICE_FIND FindFirstDevice(BLUETOOTH_DEVICE_SEARCH_PARAMS* params,
                                         BLUETOOTH_DEVICE_INFO* info) override {
    {
      const std::lock_guard lock(mutex);
      multipliers.push_back(params->cTimeoutMultiplier);
    }
    // Records the multiplier before waiting, so the test can see the inquiry's duration while it
    // is held at the gate.
    inquiryGate.Pass();
    if (inquiryError != 0) return Fail(inquiryError);
    if (inRange.empty()) return Fail(ERROR_NO_MORE_ITEMS);
    Describe(inRange[0], *info, true);
    deviceNext_ = 1;
    return &deviceNext_;
  }
  BOOL FindNextDevice(HBLUETOOTH_DEVICE_FIND, BLUETOOTH_DEVICE_INFO* info) override {
    if (deviceNext_ >= inRange.size()) {
      Fail(ERROR_NO_MORE_ITEMS);
      return FALSE;
    }
    Describe(inRange[deviceNext_++], *info, true);
    return TRUE;
  }
  void FindDeviceClose(HBLUETOOTH_DEVICE_FIND) override {}
  DWORD GetDeviceInfo(HANDLE, BLUETOOTH_DEVICE_INFO* info) override {
    // Unknown addresses fail; a known device's name is copied only when storedName is set.
    if (!devices.count(info->Address.ullLong)) return ERROR_NOT_FOUND;
    Describe(info->Address.ullLong, *info, false);
    return ERROR_SUCCESS;
  }
  DWORD RegisterForAuthenticationEx(const BLUETOOTH_DEVICE_INFO* info,
                                    HBLUETOOTH_AUTHENTICATION_REGISTRATION* registration,
                                    PFN_AUTHENTICATION_CALLBACK_EX callback,
                                    void* context) override {
    const std::lock_guard lock(mutex);
    ++registrations;
    // One registration at a time: a later call replaces the callback, context and device.
    callback_ = callback;
    context_ = context;
    registeredFor_ = info->Address.ullLong;
    *registration = reinterpret_cast<HBLUETOOTH_AUTHENTICATION_REGISTRATION>(0x5000);
    return ERROR_SUCCESS;
  }
  void UnregisterAuthentication(HBLUETOOTH_AUTHENTICATION_REGISTRATION) override {
    const std::lock_guard lock(mutex);
    --registrations;
  }
  DWORD SendAuthenticationResponseEx(HANDLE, BLUETOOTH_AUTHENTICATE_RESPONSE* response) override {
    const std::lock_guard lock(mutex);
    methodsAnswered.push_back(response->authMethod);
    // A PIN is recorded only for a positive legacy answer; other methods and refusals only record
    // the method.
    if (response->authMethod == BLUETOOTH_AUTHENTICATION_METHOD_LEGACY &&
        !response->negativeResponse) {
      pinsSent.emplace_back(reinterpret_cast<const char*>(response->pinInfo.pin),
                            response->pinInfo.pinLength);
    }
    return ERROR_SUCCESS;
  }
  DWORD AuthenticateDeviceEx(HANDLE, BLUETOOTH_DEVICE_INFO* info,
                             BLUETOOTH_AUTHENTICATION_REQUIREMENTS) override {
    // The instrument asks for its PIN the way Windows would, on a thread of Windows' own.
    BLUETOOTH_AUTHENTICATION_CALLBACK_PARAMS params{};
    params.deviceInfo = *info;
    params.authenticationMethod = authMethod;
    params.Numeric_Value = 123456;
    // The callback is copied under the lock but called outside it, because the callback's
    // SendAuthenticationResponseEx takes the same non-recursive mutex. Only a registration for
    // this very device is called.
    PFN_AUTHENTICATION_CALLBACK_EX callback = nullptr;
    void* context = nullptr;
    {
      const std::lock_guard lock(mutex);
      if (registeredFor_ == info->Address.ullLong) {
        callback = callback_;
        context = context_;
      }
    }
    if (callback != nullptr) callback(context, &params);
    // Holds the pairing here after the PIN exchange until the test opens pairGate.
    pairGate.Pass();
    const std::lock_guard lock(mutex);
    ++pairsFinished;
    return authResult;
  }
  DWORD RemoveDevice(const BLUETOOTH_ADDRESS* address) override {
    // Records every address, known or not; only a known device reports success.
    removed.push_back(address->ullLong);
    return devices.count(address->ullLong) ? ERROR_SUCCESS : ERROR_NOT_FOUND;
  }

  // ---- the socket ----
  SOCKET Socket(int family, int type, int protocol) override {
    // Anything but an RFCOMM stream socket fails with WSAEINVAL unless socketError is set. Success
    // always returns kSocket.
    if (socketError != 0 || family != AF_BTH || type != SOCK_STREAM ||
        protocol != BTHPROTO_RFCOMM) {
      wsaError_ = socketError != 0 ? socketError : WSAEINVAL;
      return INVALID_SOCKET;
    }
    ++openSockets;
    return kSocket;
  }
  int SetSockOpt(SOCKET, int level, int name, const char*, int) override {
    if (sockOptError != 0) {
      wsaError_ = sockOptError;
      return SOCKET_ERROR;
    }
    // Only RFCOMM-level option names are recorded.
    if (level == SOL_RFCOMM) socketOptions.push_back(name);
    return 0;
  }
  int Connect(SOCKET, const sockaddr* address, int size) override {
    // The address is copied only when its size matches SOCKADDR_BTH.
    if (size == sizeof connectedTo) std::memcpy(&connectedTo, address, sizeof connectedTo);
    if (connectError == 0) return 0;
    wsaError_ = connectError;
    return SOCKET_ERROR;
  }
  int Send(SOCKET, const char* bytes, int size) override {
    if (sendError != 0 || sendLimit <= 0) {
      wsaError_ = sendError != 0 ? sendError : WSAEWOULDBLOCK;
      return SOCKET_ERROR;
    }
    // sendLimit is a running budget: with 10 left, sending 25 takes 10, and the next call fails
    // with WSAEWOULDBLOCK until the test raises the limit.
    const int taken = std::min(size, sendLimit);
    sendLimit -= taken;
    sent.append(bytes, taken);
    return taken;
  }
  int Recv(SOCKET, char* bytes, int size) override {
    const std::lock_guard lock(mutex);
    // recvError shows only once the queued bytes are drained; until then reads succeed.
    if (incoming_.isEmpty()) {
      wsaError_ = recvError != 0 ? recvError : WSAEWOULDBLOCK;
      return SOCKET_ERROR;
    }
    const int taken = int(std::min<qsizetype>(size, incoming_.size()));
    std::memcpy(bytes, incoming_.constData(), size_t(taken));
    incoming_.remove(0, taken);
    return taken;
  }
  // Counts down and returns 0.
  int CloseSocket(SOCKET) override { return --openSockets, 0; }
  int WsaLastError() override { return wsaError_; }
  WSAEVENT NewEvent() override {
    ++openEvents;
    // Manual reset and initially unsignalled: it stays set after Fire until EnumNetworkEvents
    // resets it.
    event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event_;
  }
  void CloseEvent(WSAEVENT) override { --openEvents; }
  int EventSelect(SOCKET, WSAEVENT, long) override { return 0; }
  int EnumNetworkEvents(SOCKET, WSAEVENT event, WSANETWORKEVENTS* events) override {
    const std::lock_guard lock(mutex);
    ::ResetEvent(event);
    *events = pending_;
    // Events are handed over once; the next enumeration sees only what was fired since.
    pending_ = {};
    return 0;
  }

  static constexpr SOCKET kSocket = 77;

 private:
  void* Fail(DWORD error) {
    lastError_ = error;
    return nullptr;
  }
  HANDLE OpenRadio(size_t index) {
    const std::lock_guard lock(mutex);
    ++openRadios;
    // Offsetting by 0x100 keeps the handle for radio 0 from being null.
    return reinterpret_cast<HANDLE>(index + 0x100);
  }
  const FakeRadio& Radio(HANDLE radio) const {
    return radios.at(reinterpret_cast<size_t>(radio) - 0x100);
  }
  void Describe(BTH_ADDR address, BLUETOOTH_DEVICE_INFO& info, bool inquiry) {
    const auto known = devices.find(address);
    const FakeDevice device = known != devices.end() ? known->second : FakeDevice{};
    info.Address.ullLong = address;
    info.fAuthenticated = device.authenticated;
    // An inquiry always reports the name; GetDeviceInfo does so only for a stored name. An unknown
    // address is described as a default FakeDevice.
    if (inquiry || device.storedName)
      wcsncpy(info.szName, device.name, BLUETOOTH_MAX_NAME_SIZE - 1);
  }

  // Per thread, as Windows keeps it, so errors on a worker thread do not leak into the test
  // thread.
  static inline thread_local DWORD lastError_ = 0;
  static inline thread_local int wsaError_ = 0;
  size_t radioNext_ = 0;
  size_t deviceNext_ = 0;  // one inquiry at a time: the backend runs them one after another
  PFN_AUTHENTICATION_CALLBACK_EX callback_ = nullptr;
  void* context_ = nullptr;
  BTH_ADDR registeredFor_ = 0;
  // Events fired but not yet taken by EnumNetworkEvents; guarded by mutex.
  WSANETWORKEVENTS pending_{};
  HANDLE event_ = nullptr;
  QByteArray incoming_;
};

}  // namespace vandrel::test
