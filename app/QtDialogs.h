// The Dialogs seam as the program shows it: QMessageBox and QFileDialog, each modal over the
// window that is active when it opens.
#pragma once

#include <QPointer>
#include <QWidget>

#include "data/Dialogs.h"

namespace vandrel {

class QtDialogs : public Dialogs {
 public:
  // fallbackParent: the owner of a dialog when no window of the program is active (not owned).
  void SetFallbackParent(QWidget* parent) { fallbackParent_ = parent; }

  Answer Message(std::string_view title, std::string_view text, MessageIcon icon,
                 MessageButtons buttons) override;
  std::string OpenFileName(std::string_view folder, std::string_view filterName,
                           std::string_view pattern) override;
  std::string SaveFileName(std::string_view folder, std::string_view defaultName,
                           std::string_view filterName, std::string_view pattern,
                           std::string_view defaultExtension) override;
  std::string FolderName(std::string_view folder) override;

 private:
  QWidget* Parent() const;

  QPointer<QWidget> fallbackParent_;
};

}  // namespace vandrel
