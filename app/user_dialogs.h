#pragma once
// The modal dialogs the windows run: choosing a file or a folder to open, a name to save a
// picture under, and showing a message.
// Tests put their own implementation in place, so no modal loop blocks them.

#include <optional>

#include <QMessageBox>
#include <QString>

class QWidget;

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // The chosen file's full name, or nothing when the user cancelled.
  virtual std::optional<QString> ChooseFile() = 0;
  // The chosen folder's full name (the world window's Open folder), or nothing.
  virtual std::optional<QString> ChooseFolder() { return std::nullopt; }
  // The full name to save a picture under (Ctrl+S), or nothing.
  virtual std::optional<QString> ChooseSavePicture() { return std::nullopt; }
  // A modal box with an OK button; returns when the user has dismissed it.
  virtual void ShowMessage(const QString& title, const QString& text, QMessageBox::Icon icon) = 0;
};

// The real dialogs, modal over `parent`. The open dialog lists ".dat files" first and starts in
// the working folder, later in the folder where the last one was left, with the last chosen file
// selected. Each Open makes a dialog of its own and destroys it as it ends, and nothing of it is
// written anywhere: the last choice is kept here, in memory.
class QtUserDialogs : public UserDialogs {
 public:
  explicit QtUserDialogs(QWidget* parent);
  std::optional<QString> ChooseFile() override;
  std::optional<QString> ChooseFolder() override;
  // A fresh dialog each time, in the folder where the last one was left; ".png" is added to a
  // name typed without it.
  std::optional<QString> ChooseSavePicture() override;
  void ShowMessage(const QString& title, const QString& text, QMessageBox::Icon icon) override;

 private:
  QWidget* parent_;
  QString lastFolder_;  // where the last dialog was left
  QString lastFile_;    // full name of the last chosen file; empty before the first
  QString lastWorld_;   // the last chosen folder; empty before the first
};
