#pragma once
// Dialogs for window tests: the open and save dialogs answer from queues, message boxes are
// recorded.

#include <deque>
#include <optional>
#include <vector>

#include "app/user_dialogs.h"

class FakeDialogs : public UserDialogs {
 public:
  struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon;
  };

  std::optional<QString> ChooseFile() override {
    ++chooseCalls;
    if (choices.empty()) return std::nullopt;
    const QString choice = choices.front();
    choices.pop_front();
    return choice;
  }
  std::optional<QString> ChooseSavePicture() override {
    if (saves.empty()) return std::nullopt;
    const QString save = saves.front();
    saves.pop_front();
    return save;
  }
  void ShowMessage(const QString& title, const QString& text, QMessageBox::Icon icon) override {
    boxes.push_back({title, text, icon});
  }

  std::deque<QString> choices;  // files the user picks in turn; none left: the user cancels
  std::deque<QString> saves;    // names the user gives Save picture in turn
  int chooseCalls = 0;
  std::vector<Box> boxes;
};
