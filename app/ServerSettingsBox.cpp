/*
 * A settings group box for a ServerSync's connection. It is built hidden and shown only once
 * SetSync gives it a sync. Load copies the sync's server, problem text and pending count into the
 * widgets, and Save hands back a changed connection string. The check button runs the sync's
 * background test and shows its text when the test ends. With no sync, Load, Save and the check do
 * nothing.
 */
#include "app/ServerSettingsBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "app/ServerSync.h"

namespace vandrel {

ServerSettingsBox::ServerSettingsBox(QWidget* parent)
    : QGroupBox(QStringLiteral("Сервер лаборатории"), parent) {
  edServer = new QLineEdit(this);
  edServer->setObjectName("edServer");
  edServer->setPlaceholderText(
      QStringLiteral("postgresql://ivanov@office/lab?sslmode=verify-full"));
  edServer->setToolTip(
      QStringLiteral("Строка соединения libpq; пароль хранится в файле паролей PostgreSQL "
                     "(pgpass), а не в настройках программы"));
  btCheck = new QPushButton(QStringLiteral("Проверить"), this);
  btCheck->setObjectName("btCheck");
  lbCheck = new QLabel(this);
  lbCheck->setObjectName("lbCheck");
  lbCheck->setWordWrap(true);
  lbPending = new QLabel(this);
  lbPending->setObjectName("lbPending");

  auto* row = new QHBoxLayout;
  row->addWidget(edServer, 1);
  row->addWidget(btCheck);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Соединение:"), row);
  form->addRow(lbCheck);
  form->addRow(lbPending);
  connect(btCheck, &QPushButton::clicked, this, &ServerSettingsBox::btCheckClick);
  // Stays hidden until SetSync is given a non-null sync.
  setVisible(false);
}

void ServerSettingsBox::SetSync(ServerSync* sync) {
  sync_ = sync;
  setVisible(sync_ != nullptr);
}

void ServerSettingsBox::Load() {
  if (sync_ == nullptr) return;
  edServer->setText(sync_->Server());
  lbCheck->setText(sync_->Problem());
  const qint64 pending = sync_->Pending();
  // A negative count means the archive could not be read, and it leaves the label empty.
  lbPending->setText(pending < 0
                         ? QString()
                         : QStringLiteral("Ждут отправки на сервер: ") + QString::number(pending));
}

void ServerSettingsBox::Save() {
  // The edit is trimmed before comparing, as Server() is trimmed, so surrounding spaces alone do
  // not call SetServer and start a sync.
  if (sync_ != nullptr && edServer->text().trimmed() != sync_->Server())
    sync_->SetServer(edServer->text());
}

void ServerSettingsBox::btCheckClick() {
  if (sync_ == nullptr) return;
  // The button stays disabled until the callback re-enables it, so this box runs one check at a
  // time.
  btCheck->setEnabled(false);
  lbCheck->setText(QStringLiteral("Проверка…"));
  // The box may be destroyed before the background check ends; the guarded pointer then turns null
  // and the callback does nothing. The ok flag is ignored, because the label shows the text either
  // way.
  QPointer<ServerSettingsBox> self(this);
  sync_->Check(edServer->text(), [self](bool, const QString& text) {
    if (!self) return;
    self->lbCheck->setText(text);
    self->btCheck->setEnabled(true);
  });
}

}  // namespace vandrel
