// The settings dialog's part for the laboratory's server: the connection string, its test
// ("Проверить") and what waits to be uploaded.
#pragma once

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vandrel {

class ServerSync;

class ServerSettingsBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit ServerSettingsBox(QWidget* parent = nullptr);

  // The sync whose server is edited; none: the box is hidden.
  void SetSync(ServerSync* sync);
  // Fills the fields from the sync's settings.
  void Load();
  // Stores a changed connection string (and syncs with it).
  void Save();

  QLineEdit* edServer;
  QPushButton* btCheck;
  QLabel* lbCheck;
  QLabel* lbPending;

 private:
  void btCheckClick();

  ServerSync* sync_ = nullptr;
};

}  // namespace vandrel
