// What the window and the selection dialog ask of the instrument link. BluetoothLink does the
// work; this narrow seam lets the window be built and tested without a radio.
#pragma once

namespace vandrel {

class OperationLink {
 public:
  virtual ~OperationLink() = default;
  // Empties the selection dialog's list and starts the instrument search.
  virtual void StartSearch() = 0;
  virtual void TerminateSearch() = 0;
  // Closes a connection left from before.
  virtual void DisconnectClient() = 0;
  // Pairs with the chosen instrument when needed and starts the connection; true when the
  // attempt has started (its outcome arrives later).
  virtual bool ConnectDevice() = 0;
  // Ends the running exchange at once: the connection closed, the timer stopped, the window
  // idle. False when no exchange was running.
  virtual bool StopOperation() = 0;
};

// The seam over any link object with these five members (BluetoothLink).
template <typename LinkObject>
class OperationLinkOf : public OperationLink {
 public:
  explicit OperationLinkOf(LinkObject& link) : link_(link) {}
  void StartSearch() override { link_.StartSearch(); }
  void TerminateSearch() override { link_.TerminateSearch(); }
  void DisconnectClient() override { link_.DisconnectClient(); }
  bool ConnectDevice() override { return link_.ConnectDevice(); }
  bool StopOperation() override { return link_.StopOperation(); }

 private:
  LinkObject& link_;
};

}  // namespace vandrel
