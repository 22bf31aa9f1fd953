#pragma once
// A shown, active main window with recorded dialogs, and small geodata files on disk.

#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "app/main_window.h"
#include "scene/scene_viewer.h"
#include "tests/app/fake_dialogs.h"
#include "tests/geodata/geodata_bytes.h"

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Geodata = GeodataState{};
    auto dialogs = std::make_unique<FakeDialogs>();
    dialogs_ = dialogs.get();
    form_ = std::make_unique<TForm1>(std::move(dialogs));
    form_->SetLiveModifiers([this] { return heldKeys_; });
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    window_ = form_->windowHandle();
  }

  // Writes `bytes` to a file of the temporary folder and returns its full name.
  QString WriteFile(const QString& name, const GeodataBytes& bytes) {
    return WriteFile(name, bytes.Take());
  }
  QString WriteFile(const QString& name, const std::vector<std::byte>& data) {
    const QString path = folder_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
    return path;
  }

  // A point of `widget` in the window's client coordinates, where window-system events land.
  QPoint At(const QWidget* widget, QPoint point) const { return widget->mapTo(form_.get(), point); }
  QPoint InView(int x, int y) const { return At(form_->GLSceneViewer1, {x, y}); }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window_, key, modifiers);
  }
  // One key event exactly as the window system delivers it, through the hook QTest uses, with no
  // modifier key events around it (keyClick presses and releases modifier keys of its own).
  void KeyPress(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    qt_handleKeyEvent(window_, QEvent::KeyPress, key, modifiers);
  }
  void KeyRelease(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    qt_handleKeyEvent(window_, QEvent::KeyRelease, key, modifiers);
  }
  void Click(QWidget* widget) {
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, At(widget, widget->rect().center()));
  }

  QTemporaryDir folder_;
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<TForm1> form_;
  QWindow* window_ = nullptr;
  Qt::KeyboardModifiers heldKeys_ = Qt::NoModifier;
};
