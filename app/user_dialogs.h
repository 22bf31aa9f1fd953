#pragma once
// The two modal dialogs the window runs: choosing a file to open and showing a message. Tests
// put their own implementation in place, so no modal loop blocks them.

#include <optional>

#include <QMessageBox>
#include <QString>

class QFileDialog;
class QWidget;

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // The chosen file's full name, or nothing when the user cancelled.
  virtual std::optional<QString> ChooseFile() = 0;
  // A modal box with an OK button; returns when the user has dismissed it.
  virtual void ShowMessage(const QString& title, const QString& text, QMessageBox::Icon icon) = 0;
};

// The real dialogs, modal over `parent`. The open dialog lists ".dat files" first, starts in the
// working folder and keeps the last chosen file for the next time.
class QtUserDialogs : public UserDialogs {
 public:
  explicit QtUserDialogs(QWidget* parent);
  ~QtUserDialogs() override;
  std::optional<QString> ChooseFile() override;
  void ShowMessage(const QString& title, const QString& text, QMessageBox::Icon icon) override;

 private:
  QWidget* parent_;
  QFileDialog* openDialog_;  // owned by parent_, kept so the last choice is remembered
};
