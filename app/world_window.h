#pragma once
// The world window: every region file of a folder at once, drawn coarse in a WorldView, loaded
// in the background (a RegionLoader polled by a timer, so the window never waits for a read).
// A side panel lists every file with its status and first message: a click flies the camera to
// the file's square, Enter opens the file in the region window. A progress bar counts the files
// read; the line under the view says what is under the pointer: its region, its block (read
// off the window's thread: "reading…" until then) and its file's state, and whether the folder
// has been moved or removed since it was opened. Open folder (Ctrl+O) shows
// another folder, F5 reads it again keeping the camera (a file rewritten since it was read is
// "changed" until then), L tints the chunks by level or stops, Esc closes the window; a folder
// dropped on it is shown, a file dropped on it goes to the region window.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QMainWindow>

#include "app/user_dialogs.h"
#include "app/view_pose.h"
#include "navigation/camera_clearance.h"
#include "navigation/orbit_camera.h"
#include "navigation/pointer_readout.h"
#include "navigation/view_input.h"
#include "world/grid_cache.h"
#include "world/load_merge.h"
#include "world/region_loader.h"
#include "world/world_frame.h"
#include "world/world_ray.h"

class QAction;
class QCheckBox;
class QKeyEvent;
class QTableWidgetItem;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTableWidget;
class QTimer;
class WorldView;

class WorldWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `dialogs` null: the real folder dialog and message boxes.
  explicit WorldWindow(std::unique_ptr<UserDialogs> dialogs = nullptr);
  ~WorldWindow() override;

  // Cancels the load under way, empties the view and the panel, and starts loading `folder`
  // (bytes, as the command line gives them).
  void OpenFolder(const std::string& folder);
  // The folder has been listed and every file read (or the folder could not be listed).
  bool Loaded() const;
  // Files the loader has read so far.
  std::size_t FilesRead() const;
  // The files listed in the folder, in the panel's order; none until it is listed.
  const std::vector<std::string>& Files() const { return paths_; }
  // Exit status of the headless screenshot, once loaded: 0 every file read without messages,
  // 1 some file had messages, was broken or a duplicate, 2 no file readable.
  int LoadStatus() const;
  // Once loaded: whether some file sits at a square of the world (by its header or its name).
  bool PlacesSomeSquare() const;
  // What is wrong with the folder, once loaded: why it could not be listed, each file that is
  // not ok ("PATH: STATUS: first message") and each square claimed by several files.
  std::vector<std::string> Report() const;
  // The orbit camera back home: the whole world in view from 30 degrees above the horizon.
  void GoHome();
  // The row of the panel's file `path` as the panel is sorted now, -1 when it is not listed.
  int PanelRow(const std::string& path) const;
  // Puts the orbit camera at `pose`, held to the wheel's bounds. False, the camera at home,
  // when `pose.at` lies outside the world's box (WorldBox).
  bool PlaceCamera(const WorldPose& pose);
  // "x 311296 to 835584, y 294912 to 753664": the box around the world's squares, world units.
  std::string WorldBox() const;
  // The pivot to a point typed as ParseGoTo reads it, the camera 4000 units away at 30 degrees
  // with its azimuth kept, and a marker there. False, with the reason beside the go-to field,
  // for text that names no point or a point outside the world's box.
  bool GoTo(const std::string& text);
  // Points the camera at the square of the file in panel row `row` (as sorted now).
  void FlyTo(int row);
  // The line under the view in full: the label shows it elided to the view's width.
  const QString& PointerLine() const { return pointerLine_; }
  // How many times a panel row's status and message were written since the window was made.
  std::size_t PanelRowsWritten() const { return rowsWritten_; }

  WorldView* view = nullptr;
  QTableWidget* panel = nullptr;
  QProgressBar* progress = nullptr;
  QLabel* lblPointer = nullptr;  // what is under the pointer
  QLabel* lblFolder = nullptr;   // the folder, or why it shows no file
  QLabel* lblCounts = nullptr;   // the files of each status
  QCheckBox* cbProblemsOnly = nullptr;
  QAction* acOpenFolder = nullptr;
  QAction* acLevelTint = nullptr;  // checkable
  QAction* acLegend = nullptr;     // F1, checkable: the legend over the view
  QLabel* lblLegend = nullptr;
  QAction* acClose = nullptr;
  QAction* acReload = nullptr;  // F5: the folder read again, the camera kept
  QAction* acGoTo = nullptr;    // Ctrl+G: opens the go-to field
  // Ctrl+C: the last block the line under the view named, as CopiedPosition gives it.
  QAction* acCopy = nullptr;
  QAction* acSavePicture = nullptr;  // Ctrl+S: the view's picture, where the user says
  // The right click's menu: Copy position, Measure from here, Measure to here, Save picture.
  QMenu* viewMenu = nullptr;
  QAction* acMeasureFrom = nullptr;  // point A on the ground under the click
  QAction* acMeasureTo = nullptr;    // point B
  QLineEdit* edGoTo = nullptr;
  QLabel* lblGoTo = nullptr;  // why the text gone to was refused

 signals:
  // Every file of the folder has been read.
  void loaded();
  // Enter on a panel row, or a file dropped on the window: open it in the region window.
  void openRegionFile(const std::string& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Closing releases everything: the load under way and the chunks' workers stop, the timers
  // stop, the buffers and caches are freed, the panel is emptied, and a fresh view without a GL
  // context takes the view's place.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Stops the load and the view's work and drops what they hold.
  WorldView* MakeView(QWidget* side);
  QWidget* MakeViewSide();
  QWidget* MakePanelSide();
  void Release();
  void Poll();
  void ShowProgress(LoadProgress done);
  void List(FolderListing listing);
  void Place(const std::vector<std::size_t>& merged);
  std::optional<std::size_t> Claim(std::size_t file);
  void ShowFile(std::size_t file);
  // The file is no longer the one read: its row says "changed" until the folder is read again.
  void MarkChanged(std::size_t file);
  void Reload();
  void Escape();
  void UpdatePanelRow(std::size_t file);
  void FilterRows();
  void FitColumns();
  std::size_t FileAtRow(int row) const;
  bool PanelKey(QKeyEvent* event);
  void CollectShown();
  // `ask`: the pointer or the camera moved, so the grid under the pointer is asked for (and its
  // file's identity checked again); not when a grid has just arrived.
  void UpdatePointerLine(bool ask = true);
  // What the line says of a region's square where the line of sight meets no ground in it: the
  // state of the file drawn there ("wrong signature"), or "no file here".
  QString PlaceWithoutGround(RegionNumbers region) const;
  // Reads the grid of `file` off the window's thread, one read at a time; the latest file asked
  // for while one is read is read next.
  void AskGrid(std::size_t file);
  void GridArrived(std::shared_ptr<const CachedGrid> grid, unsigned generation);
  void FolderChanged();
  void ShowPointerLine(const QString& text);
  void ElidePointerLine();
  void ViewMouseEvent(QMouseEvent* event);
  bool ViewKey(QKeyEvent* event);
  void ToggleTopDown();
  void StepExaggeration(int step);
  void StandPivot(double x, double y);
  // The wheel's step by `delta` (120 a notch in), held above the ground.
  void Zoom(int delta);
  // The true height of the coarse ground at scene x, y; none over a hole or off the world.
  std::optional<double> GroundHeight(double x, double y) const;
  OrbitState Orbit() const;
  // The camera kept above the ground after it moved from `before` (HoldStep), or where it stands
  // now without one (Lift).
  void KeepAboveGround(const std::optional<OrbitState>& before);
  // Ctrl + click: the pivot to the ground point under pixel x, y.
  void Recentre(int x, int y);
  // Released within 3 pixels of the press.
  bool ClickAt(int x, int y) const;
  std::optional<glm::dvec3> GroundAt(int x, int y) const;
  std::optional<WorldHit> CastUnder(const SightLine& sight) const;
  void OpenViewMenu(int x, int y);
  void Measure(bool from);
  void ShowMeasure();
  void SetFrame(const WorldFrame& frame);
  void LookAt(const glm::dvec3& low, const glm::dvec3& high);

  std::unique_ptr<UserDialogs> dialogs_;
  std::unique_ptr<RegionLoader> loader_;
  std::vector<std::string> paths_;  // the listing's files
  std::error_code listError_;
  std::vector<LoadedFile> files_;
  std::vector<bool> shown_;  // by files_
  // The squares shown with their coarse ground, as the casts take them, and the file of each.
  std::vector<ShownRegion> shownRegions_;
  std::vector<std::size_t> shownFiles_;
  std::vector<bool> changed_;                        // by files_: MarkChanged
  std::vector<std::optional<RegionNumbers>> named_;  // the square each file's name gives
  // Until the catalogue is in: the file drawn at each square claimed so far.
  std::map<std::pair<int, int>, std::size_t> holders_;
  bool catalogued_ = false;  // the whole catalogue is placed
  bool complete_ = false;    // and every file has arrived
  WorldFrame frame_;
  double lowest_ = 0, highest_ = 0;  // heights of the squares shown so far, and 0
  OrbitBounds bounds_;               // of the wheel: 100 units to twice the home distance
  // The camera has not moved since it went home: a load that ends then goes home again, since
  // the home distance depends on the heights and squares of the regions read.
  bool atHome_ = true;
  GridCache grids_;
  std::shared_ptr<const CachedGrid> grid_;  // the last grid read for the pointer
  std::optional<std::size_t> gridWanted_;   // asked for while another was read
  bool gridReading_ = false;
  unsigned generation_ = 0;  // of the folder opened: grids read for another are dropped
  std::jthread gridReader_;  // after grids_, which it reads into
  QFileSystemWatcher* folderWatch_ = nullptr;
  QWidget* goToBar_ = nullptr;  // the go-to field and its label, shown by Ctrl+G
  bool folderGone_ = false;
  QTimer* poll_ = nullptr;
  NavigationState nav_;
  std::optional<QPoint> pointer_;        // over the view, in its pixels
  std::optional<QPoint> pressedAt_;      // the last button press over the view
  std::optional<glm::dvec3> menuPoint_;  // the ground under the right click that opened the menu
  std::optional<glm::dvec3> measureFrom_, measureTo_;  // A and B, true heights
  // While T shows the world from straight above: the camera's position and up vector before.
  std::optional<std::pair<glm::vec3, glm::vec3>> topDownFrom_;
  std::size_t rowsWritten_ = 0;
  QString pointerLine_;
  QString copied_;                            // what Ctrl+C copies
  std::vector<QTableWidgetItem*> fileItems_;  // by file: its name's item, which knows its row
};
