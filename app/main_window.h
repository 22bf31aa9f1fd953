#pragma once
// The main window TForm1: the 3D view, the tool bar with Open, the file name and region labels,
// the water and ground toggles and the help pane, placed at fixed client-area pixels; the
// commands Open (Ctrl+O), Exit (Esc) and Swap cameras (F2); and the routing of keys, the wheel
// and the view's mouse events to the navigation handlers. Besides, a readout label under the
// help pane names the ground block under the pointer, and with --watch the open file is read
// again whenever it changes on disk. A folder dropped on it opens in the world window.

#include <functional>
#include <memory>
#include <optional>

#include <QMainWindow>

#include "app/file_watcher.h"
#include "app/user_dialogs.h"
#include "geodata/reader.h"
#include "navigation/view_input.h"
#include "scene/scene.h"

class GroundSurface;
class HelpPane;
class QAction;
class QLabel;
class QMouseEvent;
class QToolBar;
class QToolButton;
class SceneViewer;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // `dialogs` null: the real open dialog and message boxes.
  explicit TForm1(std::unique_ptr<UserDialogs> dialogs = nullptr);
  ~TForm1() override;

  // Reads `path` and shows it, exactly as the Open command does once the file is chosen. The
  // path is the file name's bytes, whatever their encoding; a QString path is encoded as Qt
  // encodes file names.
  void OpenFile(const std::string& path);
  void OpenFile(const QString& path);
  // The same, once the event loop runs again (after start-up, after a drop has finished).
  void OpenFileLater(const std::string& path);
  // Where the walker's key handler reads the held Shift and Ctrl keys (tests put in their own).
  void SetLiveModifiers(std::function<Qt::KeyboardModifiers()> query);
  // --watch: from now on the file last opened (by FILE, Open or a drop) is read again whenever
  // it changes on disk, once `timer` has run out after the last change (null: 200 ms).
  void WatchOpenedFiles(std::unique_ptr<DebounceTimer> timer = nullptr);

  // Components, named as in the stored layout.
  std::unique_ptr<Scene> scene;
  SceneViewer* GLSceneViewer1 = nullptr;
  Camera* camView = nullptr;
  DummyCube* ptPerson = nullptr;
  Camera* camPerson = nullptr;
  DummyCube* Container = nullptr;
  HudText* txtCoords = nullptr;
  Sphere* GLSphere1 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolButton* ToolButton1 = nullptr;
  QAction* acExit = nullptr;
  QAction* acOpen = nullptr;
  QAction* acCamSwap = nullptr;
  QToolButton* bnWater = nullptr;
  QToolButton* bnGround = nullptr;
  HelpPane* RichEdit1 = nullptr;
  QLabel* lblFileName = nullptr;
  QLabel* lblCoords = nullptr;
  // Under the help pane: the block under the pointer, or the first message of the last reload
  // of the watched file until a reload without one.
  QLabel* lblReadout = nullptr;
  NavigationState nav;  // FLastX, FLastY

 signals:
  // A folder was dropped on the window: show it in the world window.
  void openWorld(const std::string& folder);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class WindowReaderEvents;

  void FormCreate();
  void acExitExecute();
  void acOpenExecute();
  void acCamSwapExecute();
  void bnWaterClick();
  void bnGroundClick();
  void BuildTerrain();
  void ReloadWatchedFile();
  void TerrainReplaced();
  void UpdateReadout();
  void FormKeyDown(int qtKey);
  void ViewMouseEvent(QMouseEvent* event);
  void SettleOuterSize();

  std::unique_ptr<UserDialogs> dialogs_;
  std::function<Qt::KeyboardModifiers()> liveModifiers_;
  bool outerSizeSettled_ = false;          // the frame is known and the outer size applied
  std::unique_ptr<GroundSurface> ground_;  // of the meshes shown; none before the first file
  std::optional<QPoint> pointer_;          // over the view, in its pixels
  QString reloadMessage_;
  // What Ctrl+C copies: the last block the readout named (CopiedPosition), kept after the pointer
  // has left the view.
  QString copied_;
  std::string openedPath_;                // the last file opened: Ctrl+S never writes over it
  std::unique_ptr<FileWatcher> watcher_;  // with --watch only
};

// What a read reports to the window: captions to the labels, messages to boxes. After the first
// message that closes the window, the reader is told that no later one is shown, so it only
// counts them: their boxes would be dismissed at once.
class WindowReaderEvents : public ReaderEvents {
 public:
  explicit WindowReaderEvents(TForm1& form) : form_(form) {}
  void SetFileNameCaption(const std::string& caption) override;
  void SetCoordsCaption(const std::string& caption) override;
  bool ShowMessage(const ReaderMessage& message, bool closesWindow) override;

 private:
  TForm1& form_;
};

// The program's main window.
extern TForm1* Form1;
