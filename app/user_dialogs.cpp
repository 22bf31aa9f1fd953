#include "app/user_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

QtUserDialogs::QtUserDialogs(QWidget* parent) : parent_(parent), lastFolder_(QDir::currentPath()) {
  // Qt's file dialog saves its history and geometry in the user's settings whenever one is
  // destroyed, shown or not. The program writes nothing: the user-scope settings live in a
  // folder that cannot exist, since /dev/null is no folder, so every write fails (and the
  // dialog reads nothing back either). Set before the first dialog exists.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, "/dev/null");
}

std::optional<QString> QtUserDialogs::ChooseFile() {
  // A dialog of this Open only: its file-name completer and that completer's popup go with it.
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile: a typed name is passed on whether or not it exists; opening it reports the failure.
  dialog.setFileMode(QFileDialog::AnyFile);
  // "*" rather than "*.*": here the latter would hide names without a dot.
  dialog.setNameFilters({".dat files (*.dat)", "All files (*)"});
  dialog.selectNameFilter(".dat files (*.dat)");
  dialog.setSizeGripEnabled(true);
  dialog.setDirectory(lastFolder_);
  // An absolute name would move the dialog to the file's folder: only preselect it there.
  if (!lastFile_.isEmpty() && QFileInfo(lastFile_).absolutePath() == lastFolder_) {
    dialog.selectFile(lastFile_);
  }

  const bool accepted = dialog.exec() == QDialog::Accepted;
  const QStringList files = dialog.selectedFiles();
  lastFolder_ = dialog.directory().absolutePath();
  if (!accepted || files.isEmpty()) return std::nullopt;
  lastFile_ = files.front();
  lastFolder_ = QFileInfo(lastFile_).absolutePath();
  return lastFile_;
}

std::optional<QString> QtUserDialogs::ChooseFolder() {
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setDirectory(lastWorld_.isEmpty() ? lastFolder_ : lastWorld_);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  lastWorld_ = dialog.selectedFiles().front();
  return lastWorld_;
}

std::optional<QString> QtUserDialogs::ChooseSavePicture() {
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({"PNG pictures (*.png)"});
  dialog.setDefaultSuffix("png");
  dialog.setDirectory(lastFolder_);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  lastFolder_ = dialog.directory().absolutePath();
  if (!accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

void QtUserDialogs::ShowMessage(const QString& title, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::PlainText);  // a message may carry a name: shown as it is
  box.exec();
}
