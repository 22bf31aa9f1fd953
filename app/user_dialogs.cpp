#include "app/user_dialogs.h"

#include <QDir>
#include <QFileDialog>

QtUserDialogs::QtUserDialogs(QWidget* parent)
    : parent_(parent), openDialog_(new QFileDialog(parent)) {
  openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile: a typed name is passed on whether or not it exists; opening it reports the failure.
  openDialog_->setFileMode(QFileDialog::AnyFile);
  // "*" rather than "*.*": here the latter would hide names without a dot.
  openDialog_->setNameFilters({".dat files (*.dat)", "All files (*)"});
  openDialog_->selectNameFilter(".dat files (*.dat)");
  openDialog_->setDirectory(QDir::currentPath());
  openDialog_->setSizeGripEnabled(true);
}

QtUserDialogs::~QtUserDialogs() = default;

std::optional<QString> QtUserDialogs::ChooseFile() {
  if (openDialog_->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = openDialog_->selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  openDialog_->selectFile(files.front());
  return files.front();
}

void QtUserDialogs::ShowMessage(const QString& title, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent_);
  box.exec();
}
