// The Bluetooth radio of a Windows computer, over the Win32 Bluetooth API (bthprops) and a
// Winsock RFCOMM socket, every call made through WinBluetoothApi.
//
// Threads: the inquiry and the pairing block inside Windows, so each runs on a worker thread of
// its own; their results come back to the UI thread through one hand-over point (Handover) and
// are dropped there when nobody waits for them any more. The socket is non-blocking and signals
// an event that a QWinEventNotifier watches, so its bytes arrive on the UI thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "link/BluetoothPlatform.h"
#include "link/win/WinBluetoothApi.h"

class QEventLoop;
class QWinEventNotifier;

namespace vandrel {

struct WinOptions {
  // No answer to a connection attempt within this time is reported as kConnectTimedOut.
  int connectTimeoutMs = kConnectTimeoutMs;
  // A pairing that has not finished by then is reported as not answered; Windows cannot cancel
  // it, so it ends on its own later and its result is dropped.
  int pairTimeoutMs = 20000;
  // An inquiry that has not ended this long after its length ends without a list.
  int inquiryGraceMs = 10000;
};

std::unique_ptr<BluetoothPlatform> MakeWinPlatform(QObject* parent = nullptr);

// The inquiry length Windows is asked for: units of 1.28 s, at least the seconds asked for.
unsigned char InquiryTimeoutMultiplier(int seconds);

class WinPlatform : public BluetoothPlatform {
  Q_OBJECT

 public:
  WinPlatform(std::shared_ptr<WinBluetoothApi> api, WinOptions options = {},
              QObject* parent = nullptr);
  ~WinPlatform() override;

  int EnumRadios(QList<RadioInfo>& radios) override;
  int Discovery(const RadioInfo& radio, Inquiry which, int seconds) override;
  void Terminate(Inquiry which) override;
  int GetName(const RadioInfo& radio, const QString& address, QString& name) override;
  int GetPaired(const RadioInfo& radio, const QString& address, bool& paired) override;
  int Pair(const RadioInfo& radio, const QString& address, const QString& pin) override;
  int Unpair(const RadioInfo& radio, const QString& address) override;
  int Connect(const RadioInfo& radio, const QString& address, const QString& serviceUuid) override;
  int Write(std::span<const uint8_t> bytes) override;
  void Disconnect() override;
  bool IsConnected() const override;
  QString ErrorText(int code) const override;

  struct Handover;
  struct FoundDevice {
    QString address;
    QString name;
  };

 private:
  struct InquiryRun {
    QTimer guard;
    unsigned id = 0;
    bool running = false;
  };
  enum class Conn { Idle, Connecting, Connected };

  // A handle of the radio (the first one when the radio has no address); the caller closes it.
  int OpenRadio(const RadioInfo& radio, HANDLE& handle, bool needPower);
  int ReadDevice(const RadioInfo& radio, const QString& address, BLUETOOTH_DEVICE_INFO& info);

  InquiryRun& Run(Inquiry which) { return which == Inquiry::Startup ? startup_ : search_; }
  void OnInquiryDone(Inquiry which, unsigned id, bool hasList, const QList<FoundDevice>& found);
  void EndInquiry(Inquiry which);
  void OnPairDone(unsigned id, unsigned long result);

  void OnSocketEvent();
  // Reads what the socket holds and hands it on; false when the connection went meanwhile.
  bool ReadAvailable();
  int FlushOutbox();
  void FailAttempt(int code, bool deliver);
  void ConnectionLost();
  void CloseSocket();

  std::shared_ptr<WinBluetoothApi> api_;
  WinOptions options_;
  std::shared_ptr<Handover> handover_;
  InquiryRun startup_;
  InquiryRun search_;
  // Names the last inquiries reported, for devices that Windows does not name on a query.
  QHash<QString, QString> names_;

  bool pairing_ = false;
  unsigned pairId_ = 0;
  bool pairDone_ = false;
  unsigned long pairResult_ = 0;
  QEventLoop* pairLoop_ = nullptr;

  Conn conn_ = Conn::Idle;
  unsigned attempt_ = 0;  // numbers connection attempts, so that late events can be told apart
  SOCKET socket_ = INVALID_SOCKET;
  WSAEVENT event_ = WSA_INVALID_EVENT;
  QPointer<QWinEventNotifier> notifier_;
  QTimer connectTimer_;
  QByteArray outbox_;  // bytes the socket has not taken yet
};

}  // namespace vandrel
