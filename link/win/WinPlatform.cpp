#include "link/win/WinPlatform.h"

// In this order: winsock2.h before windows.h, and windows.h before the Bluetooth headers.
#include <winsock2.h>

#include <windows.h>

#include <bluetoothapis.h>

namespace vandrel {
namespace {

// Until the Windows radio is driven, the computer's radios are listed and every other call says
// it is not available here, so the program starts and keeps files and reports usable.
class WinPlatform : public BluetoothPlatform {
 public:
  using BluetoothPlatform::BluetoothPlatform;

  int EnumRadios(QList<RadioInfo>& radios) override {
    radios.clear();
    BLUETOOTH_FIND_RADIO_PARAMS params{};
    params.dwSize = sizeof params;
    HANDLE radio = nullptr;
    HBLUETOOTH_RADIO_FIND find = BluetoothFindFirstRadio(&params, &radio);
    if (find == nullptr) return 0;
    do {
      BLUETOOTH_RADIO_INFO info{};
      info.dwSize = sizeof info;
      if (BluetoothGetRadioInfo(radio, &info) == ERROR_SUCCESS)
        radios.append({QString::fromWCharArray(info.szName), QString(), true});
      CloseHandle(radio);
    } while (BluetoothFindNextRadio(find, &radio));
    BluetoothFindRadioClose(find);
    return 0;
  }
  int Discovery(const RadioInfo&, Inquiry, int) override { return kNotSupported; }
  void Terminate(Inquiry) override {}
  int GetName(const RadioInfo&, const QString&, QString&) override { return kNotSupported; }
  int GetPaired(const RadioInfo&, const QString&, bool&) override { return kNotSupported; }
  int Pair(const RadioInfo&, const QString&, const QString&) override { return kNotSupported; }
  int Unpair(const RadioInfo&, const QString&) override { return kNotSupported; }
  int Connect(const RadioInfo&, const QString&, const QString&) override { return kNotSupported; }
  int Write(std::span<const uint8_t>) override { return kNotSupported; }
  void Disconnect() override {}
  bool IsConnected() const override { return false; }
  QString ErrorText(int code) const override {
    return code == kNotSupported ? QStringLiteral("Операция не поддерживается") : QString();
  }

 private:
  static constexpr int kNotSupported = ERROR_NOT_SUPPORTED;
};

}  // namespace

std::unique_ptr<BluetoothPlatform> MakeWinPlatform(QObject* parent) {
  return std::make_unique<WinPlatform>(parent);
}

}  // namespace vandrel
