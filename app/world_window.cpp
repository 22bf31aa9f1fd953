#include "app/world_window.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <glm/geometric.hpp>

#include "app/decimal_separator.h"
#include "app/plain_text.h"
#include "app/save_picture.h"
#include "app/virtual_keys.h"
#include "app/world_legend.h"
#include "navigation/camera_clearance.h"
#include "navigation/orbit_camera.h"
#include "navigation/pointer_readout.h"
#include "navigation/world_pan.h"
#include "scene/world_projection.h"
#include "scene/world_view.h"
#include "tools/world_map.h"
#include "world/camera_floor.h"
#include "world/go_to.h"
#include "world/measure.h"
#include "world/world_ray.h"

namespace {

constexpr int kPollMilliseconds = 30;
constexpr double kGoToDistance = 4000;  // from the camera to a point gone to
const char kDot[] = " \u00B7 ";

enum Column { kFileColumn, kStatusColumn, kMessageColumn };
constexpr int kFileRole = Qt::UserRole;  // the file's index, on its name's item

QString Decoded(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

QString FileName(const std::string& path) {
  return QFileInfo(Decoded(path)).fileName();
}

// The status as the line under the view says it: "wrong signature".
QString StatusText(FileStatus status) {
  return QString::fromUtf8(StatusName(status)).replace('_', ' ');
}

WorldSquare::Mark MarkOf(FileStatus status) {
  switch (status) {
    case FileStatus::Ok:
      return WorldSquare::Mark::None;
    case FileStatus::Misnamed:
    case FileStatus::Incomplete:
    case FileStatus::Messages:
      return WorldSquare::Mark::Messages;
    case FileStatus::WrongSignature:
    case FileStatus::Unreadable:
      return WorldSquare::Mark::Broken;
  }
  return WorldSquare::Mark::None;
}

// An action of the window, named for tests, on `keys`.
QAction* NewAction(QWidget* window, const QString& text, const char* name,
                   const QKeySequence& keys) {
  auto* action = new QAction(text, window);
  action->setObjectName(name);
  action->setShortcut(keys);
  return action;
}

}  // namespace

WorldWindow::WorldWindow(std::unique_ptr<UserDialogs> dialogs) : dialogs_(std::move(dialogs)) {
  if (!dialogs_) dialogs_ = std::make_unique<QtUserDialogs>(this);
  setObjectName("WorldWindow");
  setWindowTitle("Vardok world");
  setAcceptDrops(true);

  acOpenFolder = NewAction(this, "Open folder", "acOpenFolder", Qt::CTRL | Qt::Key_O);
  acLevelTint = NewAction(this, "Levels tinted", "acLevelTint", Qt::Key_L);
  acLevelTint->setCheckable(true);
  acClose = NewAction(this, "Close", "acClose", Qt::Key_Escape);
  acReload = NewAction(this, "Reload", "acReload", Qt::Key_F5);
  acCopy = NewAction(this, "Copy position", "acCopy", QKeySequence::Copy);
  connect(acCopy, &QAction::triggered, this, [this] {
    if (!copied_.isEmpty()) QGuiApplication::clipboard()->setText(copied_);
  });
  acGoTo = NewAction(this, "Go to", "acGoTo", Qt::CTRL | Qt::Key_G);
  acSavePicture = NewAction(this, "Save picture", "acSavePicture", QKeySequence::Save);
  connect(acSavePicture, &QAction::triggered, this,
          [this] { SavePicture(*dialogs_, windowTitle(), view->grabFramebuffer(), paths_); });
  addActions({acOpenFolder, acClose, acReload, acGoTo, acCopy, acSavePicture});
  // A right click on the view.
  acMeasureFrom = new QAction("Measure from here", this);
  acMeasureTo = new QAction("Measure to here", this);
  connect(acMeasureFrom, &QAction::triggered, this, [this] { Measure(true); });
  connect(acMeasureTo, &QAction::triggered, this, [this] { Measure(false); });
  viewMenu = new QMenu(this);
  viewMenu->setObjectName("viewMenu");
  viewMenu->addActions({acCopy, acMeasureFrom, acMeasureTo, acSavePicture});
  connect(acReload, &QAction::triggered, this, &WorldWindow::Reload);
  connect(acOpenFolder, &QAction::triggered, this, [this] {
    if (const std::optional<QString> folder = dialogs_->ChooseFolder())
      OpenFolder(QFile::encodeName(*folder).toStdString());
  });
  connect(acClose, &QAction::triggered, this, &WorldWindow::Escape);
  QToolBar* tools = addToolBar("World");
  tools->setMovable(false);
  tools->setFloatable(false);
  tools->addAction(acOpenFolder);

  // The view takes all the room the panel does not need.
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName("split");
  split->setChildrenCollapsible(false);
  split->addWidget(MakeViewSide());
  split->addWidget(MakePanelSide());
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  setCentralWidget(split);
  // The view starts at its own size hint, the region view's; the window is not cut to the screen.
  resize(sizeHint());
  folderWatch_ = new QFileSystemWatcher(this);
  connect(folderWatch_, &QFileSystemWatcher::directoryChanged, this, &WorldWindow::FolderChanged);

  poll_ = new QTimer(this);
  poll_->setInterval(kPollMilliseconds);
  connect(poll_, &QTimer::timeout, this, &WorldWindow::Poll);
  GoHome();
}

// The view, wired to the window, its level tint as L has it.
WorldView* WorldWindow::MakeView(QWidget* side) {
  auto* made = new WorldView(side);
  made->setObjectName("worldView");
  made->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  made->SetLevelTint(acLevelTint->isChecked());
  connect(acLevelTint, &QAction::toggled, made, &WorldView::SetLevelTint);
  // The view's keys act while it has the focus, which a click in it gives.
  made->setFocusPolicy(Qt::ClickFocus);
  made->addAction(acLevelTint);
  made->setMouseTracking(true);
  made->installEventFilter(this);
  made->SetLattice(kCoarseVerticesPerSide, kCoarseStep * kBlockSize);
  connect(made, &WorldView::fileChanged, this, [this](const std::string& path) {
    const auto found = std::find(paths_.begin(), paths_.end(), path);
    if (found != paths_.end()) MarkChanged(static_cast<std::size_t>(found - paths_.begin()));
  });
  connect(made, &WorldView::renderingFailed, this, [this](const QString& message) {
    dialogs_->ShowMessage(windowTitle(), message, QMessageBox::Critical);
  });
  // Ground more than 50 units short of a label's place hides it: the label stands on the ground.
  made->SetGroundBetween([this](const glm::dvec3& from, const glm::dvec3& to) {
    const std::optional<WorldHit> hit = CastOverWorld(shownRegions_, frame_, from, to);
    return hit && (1 - hit->t) * glm::length(to - from) > 50;
  });
  return made;
}

// The view, the line under it and the go-to field.
QWidget* WorldWindow::MakeViewSide() {
  auto* side = new QWidget(this);
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 0, 0, 0);
  acLevelTint->setShortcutContext(Qt::WidgetShortcut);
  view = MakeView(side);
  column->addWidget(view, 1);
  // Over the view's top left corner, outside its picture: saved pictures leave it out.
  lblLegend = new QLabel(side);
  lblLegend->setObjectName("lblLegend");
  lblLegend->setTextFormat(Qt::RichText);  // the program's own table of swatches, no name
  lblLegend->setAutoFillBackground(true);
  lblLegend->setMargin(6);
  lblLegend->move(8, 8);
  lblLegend->hide();
  acLegend = NewAction(this, "Legend", "acLegend", Qt::Key_F1);
  acLegend->setCheckable(true);
  addAction(acLegend);
  const auto showLegend = [this] {
    lblLegend->setText(LegendText(acLevelTint->isChecked()));
    lblLegend->adjustSize();
    lblLegend->setVisible(acLegend->isChecked());
    lblLegend->raise();
  };
  connect(acLegend, &QAction::toggled, this, showLegend);
  connect(acLevelTint, &QAction::toggled, this, showLegend);
  // One line, as wide as the view, elided rather than wrapped (the whole line in its tooltip).
  lblPointer = NewTextLabel(side);
  lblPointer->setObjectName("lblPointer");
  lblPointer->setMinimumWidth(1);
  lblPointer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  lblPointer->setFixedHeight(lblPointer->fontMetrics().height() + 4);
  lblPointer->installEventFilter(this);
  column->addWidget(lblPointer);
  goToBar_ = new QWidget(side);
  auto* goTo = new QHBoxLayout(goToBar_);
  goTo->setContentsMargins(0, 0, 0, 0);
  goTo->addWidget(NewTextLabel(goToBar_, "Go to"));
  edGoTo = new QLineEdit(goToBar_);
  edGoTo->setObjectName("edGoTo");
  edGoTo->setPlaceholderText("X Y, xx_yy or xx_yy I J");
  goTo->addWidget(edGoTo, 1);
  lblGoTo = NewTextLabel(goToBar_);
  lblGoTo->setObjectName("lblGoTo");
  goTo->addWidget(lblGoTo);
  // Its room is kept while it is hidden, so that opening it does not resize the view.
  QSizePolicy keep = goToBar_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  goToBar_->setSizePolicy(keep);
  goToBar_->hide();
  connect(acGoTo, &QAction::triggered, this, [this] {
    goToBar_->show();
    edGoTo->setFocus();
    edGoTo->selectAll();
  });
  connect(edGoTo, &QLineEdit::returnPressed, this, [this] { GoTo(edGoTo->text().toStdString()); });
  column->addWidget(goToBar_);
  return side;
}

// The folder, the counts, the problems-only box, the progress and the table of files.
QWidget* WorldWindow::MakePanelSide() {
  auto* side = new QWidget(this);
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 0, 0, 0);
  lblFolder = NewTextLabel(side);
  lblFolder->setObjectName("lblFolder");
  // Wrapped, so that a long text does not take room from the view.
  lblFolder->setWordWrap(true);
  column->addWidget(lblFolder);
  lblCounts = NewTextLabel(side);
  lblCounts->setObjectName("lblCounts");
  lblCounts->setWordWrap(true);
  column->addWidget(lblCounts);
  cbProblemsOnly = new QCheckBox("problems only", side);
  cbProblemsOnly->setObjectName("cbProblemsOnly");
  connect(cbProblemsOnly, &QCheckBox::toggled, this, &WorldWindow::FilterRows);
  column->addWidget(cbProblemsOnly);
  progress = new QProgressBar(side);
  progress->setObjectName("progress");
  progress->setFormat("%v / %m files");
  progress->setRange(0, 1);
  column->addWidget(progress);
  panel = new QTableWidget(0, 3, side);
  panel->setObjectName("panel");
  panel->setHorizontalHeaderLabels({"file", "status", "first message"});
  panel->setSelectionBehavior(QAbstractItemView::SelectRows);
  panel->setSelectionMode(QAbstractItemView::SingleSelection);
  panel->setEditTriggers(QAbstractItemView::NoEditTriggers);
  panel->setTextElideMode(Qt::ElideMiddle);
  panel->setWordWrap(false);
  panel->verticalHeader()->hide();
  panel->horizontalHeader()->setStretchLastSection(true);
  // In the listing's order until a header is clicked.
  panel->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  panel->setSortingEnabled(true);
  connect(panel->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
          &WorldWindow::FilterRows);
  panel->setMinimumWidth(360);
  panel->installEventFilter(this);
  connect(panel, &QTableWidget::cellClicked, this, [this](int row, int) { FlyTo(row); });
  column->addWidget(panel);
  return side;
}

// The loader goes first: it cancels and waits for its workers.
WorldWindow::~WorldWindow() = default;

void WorldWindow::Release() {
  loader_.reset();
  poll_->stop();
  view->Clear();
  ++generation_;
  gridReader_ = {};  // asks it to stop (its read stops within a megabyte), and waits
  gridReading_ = false;
  gridWanted_.reset();
  grid_.reset();
  grids_.Clear();
  if (!folderWatch_->directories().isEmpty())
    folderWatch_->removePaths(folderWatch_->directories());
  folderGone_ = false;
  paths_.clear();
  copied_.clear();
  measureFrom_.reset();
  measureTo_.reset();
  view->SetMeasure({});
  view->SetMarker(std::nullopt);
  listError_.clear();
  files_.clear();
  shown_.clear();
  changed_.clear();
  named_.clear();
  holders_.clear();
  shownRegions_.clear();
  shownFiles_.clear();
  catalogued_ = complete_ = false;
  lowest_ = highest_ = 0;
  ShowPointerLine({});
  panel->setRowCount(0);
  fileItems_.clear();
  lblCounts->clear();
}

void WorldWindow::OpenFolder(const std::string& folder) {
  Release();

  loader_ = std::make_unique<RegionLoader>(folder);
  const QString name = Decoded(folder);
  setWindowTitle(PlainWindowTitle("Vardok world - " + name));
  lblFolder->setText(name);
  // Watched from the start, so that a folder moved away while it is listed is told too. A move
  // shows only in the folder's parent.
  folderWatch_->addPaths({name, QFileInfo(name).absolutePath()});
  ShowProgress({});
  Place({});
  GoHome();
  poll_->start();
  Poll();
}

// QProgressBar repaints itself at once on most steps and ranges it is given, and with the GL view
// in the window each such repaint composes the whole window, drawing the view if it waits to be
// drawn: the bar is painted with the window's next update instead.
void WorldWindow::ShowProgress(LoadProgress done) {
  progress->setUpdatesEnabled(false);
  progress->setRange(0, std::max<int>(1, static_cast<int>(done.total)));
  progress->setValue(static_cast<int>(done.done));
  progress->setUpdatesEnabled(true);
}

// The rows are made once the folder is listed, on the loader's thread.
void WorldWindow::List(FolderListing listing) {
  paths_ = std::move(listing.files);
  listError_ = listing.error;
  files_.resize(paths_.size());
  shown_.resize(paths_.size());
  changed_.resize(paths_.size());
  for (const std::string& path : paths_)
    named_.push_back(ParseRegionFileName(FileName(path).toStdString()));
  const QString name = Decoded(loader_->Folder());
  if (listError_) {
    lblFolder->setText(
        QString("Cannot list %1: %2").arg(name, QString::fromLocal8Bit(listError_.message())));
  } else if (paths_.empty()) {
    lblFolder->setText("no geodata files in " + name);
  }
  // Rows are made unsorted, then sorted once as the header says.
  panel->setSortingEnabled(false);
  panel->setRowCount(static_cast<int>(paths_.size()));
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    auto* item = new QTableWidgetItem(FileName(paths_[i]));
    item->setData(kFileRole, QVariant::fromValue(i));
    fileItems_.push_back(item);
    panel->setItem(static_cast<int>(i), kFileColumn, item);
    panel->setItem(static_cast<int>(i), kStatusColumn, new QTableWidgetItem("reading"));
    panel->setItem(static_cast<int>(i), kMessageColumn, new QTableWidgetItem());
  }
  panel->setSortingEnabled(true);
  panel->setCurrentItem(nullptr);
  FitColumns();
  FilterRows();
  Place({});
  if (atHome_) GoHome();
}

void WorldWindow::FolderChanged() {
  if (!loader_ || QFileInfo(Decoded(loader_->Folder())).isDir()) return;
  folderGone_ = true;
  UpdatePointerLine(false);
}

bool WorldWindow::Loaded() const {
  return loader_ && complete_;
}

std::size_t WorldWindow::FilesRead() const {
  return loader_ ? loader_->Progress().done : 0;
}

// A fresh view takes the closed one's place: its GL context goes with it, and with the context
// what the driver keeps for the frames it drew (some 25 MB at 1000 x 800), which nothing else
// gives back. The old view goes once the window is gone: its context takes tens of
// milliseconds to tear down.
void WorldWindow::closeEvent(QCloseEvent* event) {
  Release();
  QWidget* side = view->parentWidget();
  WorldView* fresh = MakeView(side);
  delete side->layout()->replaceWidget(view, fresh);
  view->hide();
  // What the GL driver frees as the context goes leaves free pages in the heaps: give them back.
  connect(view, &QObject::destroyed, [] { malloc_trim(0); });
  view->deleteLater();
  view = fresh;
  lblLegend->raise();
  GoHome();
  QMainWindow::closeEvent(event);
}

int WorldWindow::LoadStatus() const {
  std::vector<CatalogueEntry> entries;
  for (const LoadedFile& file : files_) {
    if (file.entry) entries.push_back(*file.entry);
  }
  return CatalogueExitStatus(entries);
}

bool WorldWindow::PlacesSomeSquare() const {
  return std::any_of(files_.begin(), files_.end(),
                     [](const LoadedFile& file) { return file.entry && file.entry->region; });
}

std::vector<std::string> WorldWindow::Report() const {
  std::vector<std::string> lines;
  if (!loader_) return lines;
  if (listError_) {
    lines.push_back("Cannot list the folder " + loader_->Folder() + ": " + listError_.message());
  } else if (paths_.empty()) {
    lines.push_back("no geodata files in " + loader_->Folder());
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i].entry) continue;
    const CatalogueEntry& entry = *files_[i].entry;
    const std::string& path = paths_[i];
    if (entry.status != FileStatus::Ok) {
      std::string line = path + ": " + std::string(StatusName(entry.status));
      if (!entry.firstMessage.empty()) line += ": " + entry.firstMessage;
      lines.push_back(std::move(line));
    }
    if (entry.drawnInstead)
      lines.push_back(path + ": not drawn: " + FileName(*entry.drawnInstead).toStdString());
  }
  if (const std::optional<WorldCatalogue> catalogue = loader_->Catalogue()) {
    for (const Duplicates& duplicates : catalogue->duplicates)
      lines.push_back(DuplicatesWarning(duplicates));
  }
  return lines;
}

void WorldWindow::Poll() {
  if (!loader_) return;
  LoadUpdate update = loader_->Take();
  if (update.listing) List(std::move(*update.listing));
  catalogued_ = update.catalogue.has_value();
  const MergeResult merged = MergeLoad(files_, std::move(update));
  complete_ = merged.complete;
  if (!merged.changed.empty()) {
    Place(merged.changed);
    KeepAboveGround(std::nullopt);  // the ground may have risen under the camera
  }
  ShowProgress(loader_->Progress());
  if (Loaded()) {
    poll_->stop();
    // Only now are every square's neighbours known, which the skirts hang toward.
    view->EnableChunks();
    FitColumns();
    if (atHome_) GoHome();
    emit loaded();
  }
}

// Places the `merged` files (ascending): their entries or meshes arrived, or the catalogue
// changed them. Until the catalogue is in, each claims its square among the files read so far,
// as the catalogue will place them, so that a duplicate is hidden as soon as the file drawn in
// its place is in. Files not read yet claim the square their name gives, so that the frame holds
// them from the start. Only the files placed, and those they displace, are shown again and have
// their rows rewritten.
void WorldWindow::Place(const std::vector<std::size_t>& merged) {
  std::vector<std::size_t> touched = merged;
  if (!catalogued_) {
    for (const std::size_t i : merged) {
      if (const std::optional<std::size_t> displaced = Claim(i)) touched.push_back(*displaced);
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  }
  std::vector<RegionNumbers> squares;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const std::optional<RegionNumbers>& square =
        files_[i].entry ? files_[i].entry->region : named_[i];
    if (square) squares.push_back(*square);
  }
  const WorldFrame frame = FrameAround(squares);
  if (frame.centerX != frame_.centerX || frame.centerY != frame_.centerY ||
      frame.halfWidth != frame_.halfWidth || frame.halfHeight != frame_.halfHeight) {
    SetFrame(frame);
  }
  for (const std::size_t i : touched) {
    const bool drawn = Drawn(*files_[i].entry);
    // The summary arrived after the square was shown without it.
    const bool fresh = files_[i].coarse && !files_[i].coarseShown;
    if (drawn && (!shown_[i] || fresh)) ShowFile(i);
    if (!drawn && shown_[i]) view->RemoveSquare(static_cast<int>(i));
    shown_[i] = drawn;
    UpdatePanelRow(i);
  }
  if (!touched.empty()) {
    CollectShown();
    FilterRows();
  }
}

// File `file`, just read, claims its square: where another file read before claims it too, the
// one the catalogue would draw is drawn and the other names it. Returns the file it displaced.
std::optional<std::size_t> WorldWindow::Claim(std::size_t file) {
  CatalogueEntry& entry = *files_[file].entry;
  if (!entry.region) return std::nullopt;
  const auto [holder, first] = holders_.try_emplace({entry.region->x, entry.region->y}, file);
  if (first || holder->second == file) return std::nullopt;
  const std::size_t other = holder->second;
  CatalogueEntry& held = *files_[other].entry;
  if (!DrawnRather(entry, held)) {
    entry.drawnInstead = held.path;
    return std::nullopt;
  }
  held.drawnInstead = entry.path;
  holder->second = file;
  return other;
}

void WorldWindow::SetFrame(const WorldFrame& frame) {
  frame_ = frame;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (shown_[i])
      view->MoveSquare(static_cast<int>(i), RegionOffset(frame_, *files_[i].entry->region));
  }
}

void WorldWindow::ShowFile(std::size_t file) {
  const CatalogueEntry& entry = *files_[file].entry;
  WorldSquare square;
  if (const CoarseRegion* coarse = files_[file].coarse.get()) {
    files_[file].coarseShown = true;
    if (coarse->heldQuads > 0) {
      lowest_ = std::min(lowest_, static_cast<double>(coarse->lowestZ));
      highest_ = std::max(highest_, static_cast<double>(coarse->highestZ));
    }
    square.coarse = files_[file].coarse;
    square.triangles = 2 * coarse->heldQuads;
    square.lowestZ = coarse->lowestZ;
    square.highestZ = coarse->highestZ;
    square.lowestBlockZ = coarse->lowestBlockZ;
    square.highestBlockZ = coarse->highestBlockZ;
    square.minHeight = coarse->minHeight;
    // Along the sides from corner (-h,-h) counter-clockwise: lattice lines b = 64, a = 64, b = 0
    // and a = 0 (y grows against b).
    constexpr int n = kCoarseVerticesPerSide, last = n - 1;
    static_assert(n == WorldSquare::kBorderPoints);
    for (int side = 0; side < 4; ++side) {
      for (int k = 0; k < n; ++k) {
        const int a = side == 0 ? k : side == 1 ? last : side == 2 ? last - k : 0;
        const int b = side == 0 ? last : side == 1 ? last - k : side == 2 ? 0 : k;
        square.borderHeights.push_back(coarse->At(a, b).height);
      }
    }
    // The centre vertex stands where a held quad has it.
    const int centre = kCoarseVerticesPerSide / 2;
    if (coarse->heldQuads > centre * kCoarseQuadsPerSide + centre)
      square.centreZ = coarse->At(centre, centre).height;
  }
  square.offset = RegionOffset(frame_, *entry.region);
  square.halfSide = static_cast<float>(kRegionSize / 2);
  square.mark = MarkOf(entry.status);
  square.label = RegionLabel(*entry.region);
  // Chunks are read again only from the file that was read here.
  if (entry.identity) square.path = paths_[file];
  square.identity = entry.identity;
  view->ShowSquare(static_cast<int>(file), std::move(square));
}

void WorldWindow::MarkChanged(std::size_t file) {
  if (changed_[file]) return;
  changed_[file] = true;
  UpdatePanelRow(file);
  FilterRows();
}

void WorldWindow::Reload() {
  if (!loader_) return;
  const std::string folder = loader_->Folder();
  const glm::vec3 pivot = view->Pivot().Position(), camera = view->OrbitCamera().Position();
  const OrbitBounds bounds = bounds_;
  OpenFolder(folder);
  view->Pivot().SetPosition(pivot);
  view->OrbitCamera().SetPosition(camera);
  bounds_ = bounds;
  atHome_ = false;
  UpdatePointerLine();
}

// Both items are found before either is written: a sorted panel moves the row as it is written.
void WorldWindow::UpdatePanelRow(std::size_t file) {
  const CatalogueEntry& entry = *files_[file].entry;
  const int row = fileItems_[file]->row();
  QTableWidgetItem* status = panel->item(row, kStatusColumn);
  QTableWidgetItem* message = panel->item(row, kMessageColumn);
  status->setText(changed_[file] ? QString("changed")
                                 : QString::fromUtf8(StatusName(entry.status)));
  message->setText(entry.drawnInstead ? "not drawn: " + FileName(*entry.drawnInstead)
                                      : QString::fromStdString(entry.firstMessage));
  ++rowsWritten_;
}

// Hides the rows of files that are ok and drawn when only problems are asked for, and counts the
// statuses: "225 files: 219 ok, 1 messages, 1 wrong signature · 1 not drawn".
void WorldWindow::FilterRows() {
  std::map<QString, int> counts;
  int notDrawn = 0;
  for (int row = 0; row < panel->rowCount(); ++row) {
    const QString status = panel->item(row, kStatusColumn)->text();
    ++counts[status];
    const std::size_t file = FileAtRow(row);
    const bool drawn = !files_[file].entry || !files_[file].entry->drawnInstead;
    notDrawn += !drawn;
    const bool hide = cbProblemsOnly->isChecked() && status == "ok" && drawn;
    if (panel->isRowHidden(row) != hide) panel->setRowHidden(row, hide);
  }
  QStringList parts;
  for (const char* status : {"reading", "ok", "messages", "wrong_signature", "unreadable",
                             "incomplete", "misnamed", "changed"}) {
    if (const int count = counts[status]; count > 0)
      parts << QString("%1 %2").arg(count).arg(QString(status).replace('_', ' '));
  }
  QString text = QString("%1 files").arg(panel->rowCount());
  if (!parts.isEmpty()) text += ": " + parts.join(", ");
  if (notDrawn > 0) text += QString::fromUtf8(kDot) + QString("%1 not drawn").arg(notDrawn);
  lblCounts->setText(text);
}

// The file and status columns as wide as their texts; the message takes the rest. A column made
// narrower by hand elides its file names in the middle.
void WorldWindow::FitColumns() {
  for (const int column : {kFileColumn, kStatusColumn})
    panel->resizeColumnToContents(column);
}

std::size_t WorldWindow::FileAtRow(int row) const {
  return panel->item(row, kFileColumn)->data(kFileRole).value<std::size_t>();
}

int WorldWindow::PanelRow(const std::string& path) const {
  const auto found = std::find(paths_.begin(), paths_.end(), path);
  return found == paths_.end() ? -1 : fileItems_[found - paths_.begin()]->row();
}

// The camera looking at the ground at the box's centre, from as far as the whole box (true
// heights) needs as drawn.
void WorldWindow::LookAt(const glm::dvec3& low, const glm::dvec3& high) {
  const glm::dvec3 centre = (low + high) / 2.0;
  StandPivot(centre.x, centre.y);
  const Frustum shape = CameraFrustum(view->OrbitCamera(), view->width(), view->height());
  const glm::dvec3 offset(view->Pivot().Position()), drawn(1, 1, view->Exaggeration());
  ResetViewCamera(view->OrbitCamera(),
                  std::max(WorldHomeDistance(low * drawn - offset, high * drawn - offset, shape),
                           kHomeDistance));
  KeepAboveGround(std::nullopt);
  UpdatePointerLine();
}

void WorldWindow::GoHome() {
  topDownFrom_.reset();
  const glm::dvec3 half(frame_.halfWidth, frame_.halfHeight, 0);
  LookAt(glm::dvec3(-half.x, -half.y, lowest_), glm::dvec3(half.x, half.y, highest_));
  bounds_ = WorldOrbitBounds(glm::length(view->OrbitCamera().Position()));
  atHome_ = true;
}

void WorldWindow::FlyTo(int row) {
  if (row < 0 || row >= panel->rowCount()) return;
  const LoadedFile& file = files_[FileAtRow(row)];
  if (!file.entry || !file.entry->region) return;
  const glm::dvec3 centre = RegionOffset(frame_, *file.entry->region);
  const glm::dvec3 half(kRegionSize / 2, kRegionSize / 2, 0);
  LookAt(centre - half + glm::dvec3(0, 0, lowest_), centre + half + glm::dvec3(0, 0, highest_));
  atHome_ = false;
}

// The regions drawn with their coarse ground, and the file of each, for the casts: collected once
// the squares shown change, not at every cast.
void WorldWindow::CollectShown() {
  shownRegions_.clear();
  shownFiles_.clear();
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!shown_[i] || !files_[i].coarse) continue;
    shownRegions_.push_back({*files_[i].entry->region, files_[i].coarse});
    shownFiles_.push_back(i);
  }
}

std::string WorldWindow::WorldBox() const {
  // Squares' borders lie on whole multiples of 16384 units.
  const auto number = [](double value) { return std::to_string(std::llround(value)); };
  return "x " + number(frame_.centerX - frame_.halfWidth) + " to " +
         number(frame_.centerX + frame_.halfWidth) + ", y " +
         number(frame_.centerY - frame_.halfHeight) + " to " +
         number(frame_.centerY + frame_.halfHeight);
}

bool WorldWindow::PlaceCamera(const WorldPose& pose) {
  view->SetExaggeration(pose.exaggeration);
  GoHome();
  if (pose.at) {
    const double x = (*pose.at)[0], y = (*pose.at)[1];
    if (std::abs(x - frame_.centerX) > frame_.halfWidth ||
        std::abs(y - frame_.centerY) > frame_.halfHeight) {
      return false;
    }
    const glm::dvec3 at = ToScene(frame_, x, y, 0);
    StandPivot(at.x, at.y);
  }
  Camera& camera = view->OrbitCamera();
  const float home = glm::length(camera.Position());
  OrbitPitch(camera,
             static_cast<float>(90 - double{kHomePitch} - std::clamp(pose.elevation, -90.0, 90.0)));
  // A positive turn is clockwise.
  TurnAboutVertical(
      camera, static_cast<float>(-std::remainder(pose.azimuth, 360.0) * std::numbers::pi / 180));
  // Straight down, turned as the camera just off the pole looks: the world view alone allows it.
  if (pose.elevation >= 90) {
    const glm::vec3 offset = camera.Position();
    LookStraightDown(camera, {-offset.x, -offset.y, 0});
  }
  if (pose.distance)
    ScaleTargetDistance(camera, static_cast<float>(*pose.distance / home), bounds_);
  KeepAboveGround(std::nullopt);
  atHome_ = false;
  UpdatePointerLine();
  return true;
}

// The fields of the line, each left out when it has nothing to say: the region under the
// pointer, its block, its file's state; then the folder's.
void WorldWindow::UpdatePointerLine(bool ask) {
  QStringList fields;
  std::optional<int> named;  // the block the line names
  if (pointer_) {
    const FrameTransforms next = view->NextFrame();
    const SightLine sight = PixelSightLine(next, pointer_->x(), pointer_->y());
    if (const std::optional<WorldHit> hit = CastUnder(sight)) {
      const std::size_t file = shownFiles_[hit->shown];
      const CatalogueEntry& entry = *files_[file].entry;
      fields << QString::fromStdString("region " + RegionLabel(shownRegions_[hit->shown].region));
      if (ask) AskGrid(file);
      const bool gridIn = grid_ && grid_->path == paths_[file];
      // Nothing of another file is mixed into what the square shows.
      if (gridIn && grid_->identity != entry.identity) MarkChanged(file);
      if (changed_[file]) {
        fields << "changed";
      } else if (!gridIn) {
        fields << QString::fromUtf8("reading\u2026");
      } else {
        if (hit->block < grid_->storedBlocks) {
          std::string block = BlockReadout(grid_->state, hit->block, SystemDecimalSeparator());
          std::replace(block.begin(), block.end(), '\n', ' ');
          fields << QString::fromStdString(block);
          named = hit->block;
        }
        if (entry.status != FileStatus::Ok) fields << StatusText(entry.status);
      }
    } else if (const std::optional<glm::dvec3> point =
                   CastOverFloor(frame_, sight.from, sight.to)) {
      const RegionNumbers region = RegionAt(WorldX(frame_, *point), WorldY(frame_, *point));
      fields << QString::fromStdString("region " + RegionLabel(region))
             << PlaceWithoutGround(region);
    }
  }
  if (measureFrom_ && measureTo_) {
    fields << QString::fromStdString(MeasureText(*measureFrom_, *measureTo_));
  } else if (measureFrom_) {
    fields << "A set: Measure to here sets B";
  }
  if (folderGone_) fields << "folder moved or removed";
  const QString text = fields.join(QString::fromUtf8(kDot));
  if (named)
    copied_ = QString::fromStdString(CopiedPosition(grid_->state, *named, text.toStdString()));
  ShowPointerLine(text);
}

void WorldWindow::ShowPointerLine(const QString& text) {
  if (text == pointerLine_) return;
  pointerLine_ = text;
  lblPointer->setToolTip(PlainToolTip(text));
  ElidePointerLine();
}

void WorldWindow::ElidePointerLine() {
  lblPointer->setText(
      lblPointer->fontMetrics().elidedText(pointerLine_, Qt::ElideRight, lblPointer->width()));
}

QString WorldWindow::PlaceWithoutGround(RegionNumbers region) const {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!shown_[i] || files_[i].entry->region != region) continue;
    const FileStatus status = files_[i].entry->status;
    return status == FileStatus::Ok ? QString("no ground here") : StatusText(status);
  }
  return "no file here";
}

void WorldWindow::AskGrid(std::size_t file) {
  gridWanted_ = file;
  if (gridReading_) return;
  gridReading_ = true;
  gridWanted_.reset();
  gridReader_ = std::jthread([this, path = paths_[file],
                              generation = generation_](std::stop_token stop) {
    std::shared_ptr<const CachedGrid> grid = grids_.Grid(path, stop);
    if (!grid) return;  // stopped: the folder is being closed
    QMetaObject::invokeMethod(
        this, [this, grid, generation] { GridArrived(grid, generation); }, Qt::QueuedConnection);
  });
}

void WorldWindow::GridArrived(std::shared_ptr<const CachedGrid> grid, unsigned generation) {
  if (generation != generation_) return;  // read for a folder since closed
  gridReading_ = false;
  grid_ = std::move(grid);
  if (gridWanted_) AskGrid(*gridWanted_);
  UpdatePointerLine(false);
}

// A left drag orbits, a middle or Shift + left drag pans; a drag with Ctrl or Shift held does not
// orbit. A click (press and release within 3 pixels) with Ctrl re-centres; a double click with no
// modifier goes home.
void WorldWindow::ViewMouseEvent(QMouseEvent* event) {
  const int x = static_cast<int>(std::floor(event->position().x()));
  const int y = static_cast<int>(std::floor(event->position().y()));
  const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      pressedAt_ = QPoint(x, y);
      break;
    case QEvent::MouseButtonRelease:
      if (ClickAt(x, y) && event->button() == Qt::LeftButton && held == Qt::ControlModifier)
        Recentre(x, y);
      if (ClickAt(x, y) && event->button() == Qt::RightButton) OpenViewMenu(x, y);
      pressedAt_.reset();
      break;
    case QEvent::MouseButtonDblClick:
      if (event->button() == Qt::LeftButton && held == Qt::NoModifier) GoHome();
      break;
    case QEvent::MouseMove:
      if ((event->buttons() & Qt::MiddleButton) ||
          ((event->buttons() & Qt::LeftButton) && held == Qt::ShiftModifier)) {
        const glm::dvec3 pivot =
            DraggedPivot(view->NextFrame(), view->TruePivot(), {nav_.FLastX, nav_.FLastY}, {x, y});
        StandPivot(pivot.x, pivot.y);
      } else if (held == Qt::NoModifier &&
                 (event->buttons() & (Qt::LeftButton | Qt::RightButton)) &&
                 !((event->buttons() & Qt::RightButton) && ClickAt(x, y))) {
        // A right press turns only once it has left the 3 pixels of a click.
        LeaveStraightDown(view->OrbitCamera());
        topDownFrom_.reset();
        const OrbitState before = Orbit();
        if (DragOrbitCamera(view->OrbitCamera(), nav_, ShiftState(*event), x, y)) {
          atHome_ = false;
          KeepAboveGround(before);
        }
      }
      break;
    default:
      break;
  }
  nav_.FLastX = x;
  nav_.FLastY = y;
  pointer_ = QPoint(x, y);
  UpdatePointerLine();
}

bool WorldWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblPointer && event->type() == QEvent::Resize) ElidePointerLine();
  if (watched == view) {
    switch (event->type()) {
      case QEvent::Resize:
        // Home depends on the view's shape.
        if (atHome_) GoHome();
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        ViewMouseEvent(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::KeyPress:
        return ViewKey(static_cast<QKeyEvent*>(event));
      case QEvent::Wheel:
        Zoom(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
      case QEvent::Leave:
        pointer_.reset();
        UpdatePointerLine();
        break;
      default:
        break;
    }
  } else if (watched == panel && event->type() == QEvent::KeyPress) {
    return PanelKey(static_cast<QKeyEvent*>(event));
  }
  return false;
}

// Arrows slide the pivot a tenth of the view's width the way they point on the screen; Page Up
// and Page Down zoom as a wheel notch up and down does.
bool WorldWindow::ViewKey(QKeyEvent* event) {
  glm::ivec2 arrow(0);
  switch (event->key()) {
    case Qt::Key_Left:
      arrow = {-1, 0};
      break;
    case Qt::Key_Right:
      arrow = {1, 0};
      break;
    case Qt::Key_Up:
      arrow = {0, -1};
      break;
    case Qt::Key_Down:
      arrow = {0, 1};
      break;
    case Qt::Key_T:
      ToggleTopDown();
      return true;
    case Qt::Key_E: {
      // E up, Shift+E down; with any other modifier it is not the view's.
      const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
      if (held != Qt::NoModifier && held != Qt::ShiftModifier) return false;
      StepExaggeration(held == Qt::ShiftModifier ? -1 : 1);
      return true;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      Zoom(event->key() == Qt::Key_PageUp ? 120 : -120);
      return true;
    default:
      return false;
  }
  const glm::dvec3 pivot = ArrowPivot(view->NextFrame(), view->TruePivot(), arrow);
  StandPivot(pivot.x, pivot.y);
  return true;
}

// Straight down with world x to the right and world y down the screen, as geodata-map draws a
// world; again: the pose before.
void WorldWindow::ToggleTopDown() {
  Camera& camera = view->OrbitCamera();
  if (topDownFrom_) {
    camera.SetUp(topDownFrom_->second);
    camera.SetPosition(topDownFrom_->first);
    topDownFrom_.reset();
  } else {
    topDownFrom_ = {camera.Position(), camera.Up()};
    LookStraightDown(camera, {0, 1, 0});
  }
  KeepAboveGround(std::nullopt);
  atHome_ = false;
  UpdatePointerLine();
}

// Heights drawn at the next factor up (E) or down (Shift+E): the pivot stays on the ground and
// the camera where it was beside it, above the ground. Home stays home.
void WorldWindow::StepExaggeration(int step) {
  const auto at = std::find(kExaggerations.begin(), kExaggerations.end(), view->Exaggeration());
  const auto next = at + step;
  if (next < kExaggerations.begin() || next >= kExaggerations.end()) return;
  const glm::dvec3 pivot = view->TruePivot();
  view->SetExaggeration(*next);
  view->SetTruePivot(pivot);
  if (atHome_) {
    GoHome();
  } else {
    KeepAboveGround(std::nullopt);
    UpdatePointerLine();
  }
}

// The pivot at scene x, y held within the world's box, on the ground drawn there (height 0 over
// a hole) at its drawn height; the camera keeps its distance and angles.
void WorldWindow::StandPivot(double x, double y) {
  const OrbitState before = Orbit();
  x = std::clamp(x, -frame_.halfWidth, frame_.halfWidth);
  y = std::clamp(y, -frame_.halfHeight, frame_.halfHeight);
  view->SetTruePivot({x, y, GroundHeight(x, y).value_or(0)});
  KeepAboveGround(before);
  atHome_ = false;
  UpdatePointerLine();
}

void WorldWindow::Zoom(int delta) {
  const OrbitState before = Orbit();
  ZoomOrbitCamera(view->OrbitCamera(), delta, bounds_);
  KeepAboveGround(before);
  atHome_ = false;
  UpdatePointerLine();
}

std::optional<double> WorldWindow::GroundHeight(double x, double y) const {
  const std::optional<WorldHit> hit =
      CastOverWorld(shownRegions_, frame_, glm::dvec3(x, y, 1e7), glm::dvec3(x, y, -1e7));
  if (!hit) return std::nullopt;
  return hit->point.z;
}

OrbitState WorldWindow::Orbit() const {
  return {glm::dvec3(view->Pivot().Position()), glm::dvec3(view->OrbitCamera().Position())};
}

void WorldWindow::KeepAboveGround(const std::optional<OrbitState>& before) {
  const FloorAt floor = [&](double x, double y) {
    return CameraFloor(shownRegions_, frame_, x, y, view->Exaggeration());
  };
  const OrbitState now = Orbit();
  const OrbitState kept = before ? HoldStep(*before, now, floor) : Lift(now, floor);
  if (kept.pivot == now.pivot && kept.offset == now.offset) return;
  view->Pivot().SetPosition(glm::vec3(kept.pivot));
  view->OrbitCamera().SetPosition(glm::vec3(kept.offset));
}

// Esc closes one thing a press: the go-to field, then the marker, then the measurement; then
// the window.
void WorldWindow::Escape() {
  if (goToBar_->isVisible()) {
    goToBar_->hide();
    lblGoTo->clear();
  } else if (view->Marker()) {
    view->SetMarker(std::nullopt);
  } else if (measureFrom_) {
    measureFrom_.reset();
    measureTo_.reset();
    ShowMeasure();
    UpdatePointerLine(false);
  } else {
    close();
  }
}

bool WorldWindow::GoTo(const std::string& text) {
  const std::variant<GoToPoint, std::string> parsed = ParseGoTo(text);
  if (const std::string* error = std::get_if<std::string>(&parsed)) {
    lblGoTo->setText(QString::fromStdString(*error));
    return false;
  }
  const GoToPoint& point = std::get<GoToPoint>(parsed);
  if (std::abs(point.x - frame_.centerX) > frame_.halfWidth ||
      std::abs(point.y - frame_.centerY) > frame_.halfHeight) {
    const RegionNumbers first =
        RegionAt(frame_.centerX - frame_.halfWidth, frame_.centerY - frame_.halfHeight);
    const RegionNumbers last =
        RegionAt(frame_.centerX + frame_.halfWidth - 1, frame_.centerY + frame_.halfHeight - 1);
    lblGoTo->setText(QString::fromStdString("outside the world: regions " + RegionLabel(first) +
                                            " to " + RegionLabel(last)));
    return false;
  }
  const glm::dvec3 at = ToScene(frame_, point.x, point.y, 0);
  StandPivot(at.x, at.y);
  // 4000 units out at 30 degrees, the azimuth kept (home's when looking straight down).
  Camera& camera = view->OrbitCamera();
  glm::dvec2 across(camera.Position().x, camera.Position().y);
  across = glm::length(across) > 1e-3 ? glm::normalize(across) : glm::dvec2(0, -1);
  const double elevation = std::numbers::pi / 6;
  camera.SetPosition(
      glm::vec3(glm::dvec3(across * std::cos(elevation), std::sin(elevation)) * kGoToDistance));
  KeepAboveGround(std::nullopt);
  view->SetMarker(glm::vec3(view->TruePivot()));
  lblGoTo->clear();
  goToBar_->hide();
  view->setFocus();
  UpdatePointerLine();
  return true;
}

bool WorldWindow::ClickAt(int x, int y) const {
  return pressedAt_ && std::max(std::abs(x - pressedAt_->x()), std::abs(y - pressedAt_->y())) <= 3;
}

// The ground point under view pixel x, y at its true height; none where the line of sight meets
// no ground.
std::optional<glm::dvec3> WorldWindow::GroundAt(int x, int y) const {
  const SightLine sight = PixelSightLine(view->NextFrame(), x, y);
  const std::optional<WorldHit> hit = CastUnder(sight);
  if (!hit) return std::nullopt;
  return hit->point;
}

// The ground as the last frame drew it; the full grids only when at hand, never read here: until
// a grid is in, the coarse mesh stands in for its chunks.
std::optional<WorldHit> WorldWindow::CastUnder(const SightLine& sight) const {
  return CastOverDrawn(
      shownRegions_, frame_, sight.from, sight.to, view->SquaresInChunks(),
      [this](const std::string& path) { return grid_ && grid_->path == path ? grid_ : nullptr; },
      view->Exaggeration());
}

void WorldWindow::OpenViewMenu(int x, int y) {
  menuPoint_ = GroundAt(x, y);
  acMeasureFrom->setEnabled(menuPoint_.has_value());
  acMeasureTo->setEnabled(menuPoint_ && measureFrom_);
  viewMenu->popup(view->mapToGlobal(QPoint(x, y)));
}

void WorldWindow::Measure(bool from) {
  if (!menuPoint_) return;
  if (from) {
    measureFrom_ = menuPoint_;
    measureTo_.reset();
  } else if (measureFrom_) {
    measureTo_ = menuPoint_;
  }
  ShowMeasure();
  UpdatePointerLine(false);
}

// The line from A to B laid over the ground drawn below it, 64 steps long (straight over holes).
void WorldWindow::ShowMeasure() {
  std::vector<glm::vec3> line;
  if (measureFrom_) line.push_back(glm::vec3(*measureFrom_));
  if (measureFrom_ && measureTo_) {
    constexpr int kSteps = 64;
    for (int k = 1; k < kSteps; ++k) {
      glm::dvec3 at = glm::mix(*measureFrom_, *measureTo_, double(k) / kSteps);
      at.z = GroundHeight(at.x, at.y).value_or(at.z);
      line.push_back(glm::vec3(at));
    }
    line.push_back(glm::vec3(*measureTo_));
  }
  view->SetMeasure(std::move(line));
}

void WorldWindow::Recentre(int x, int y) {
  if (const std::optional<glm::dvec3> ground = GroundAt(x, y)) StandPivot(ground->x, ground->y);
}

// Enter opens the current row's file. Other keys work as in any table, and the camera follows the
// current row as it follows a click; typing searches the file names.
bool WorldWindow::PanelKey(QKeyEvent* event) {
  const int row = panel->currentRow();
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && row >= 0) {
    emit openRegionFile(paths_[FileAtRow(row)]);
    return true;
  }
  if (row >= 0 && !event->text().isEmpty() && event->text().at(0).isPrint()) {
    panel->selectionModel()->setCurrentIndex(panel->model()->index(row, kFileColumn),
                                             QItemSelectionModel::NoUpdate);
  }
  static_cast<QObject*>(panel)->event(event);  // the table handles the key now
  if (panel->currentRow() != row) FlyTo(panel->currentRow());
  return true;
}

void WorldWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && urls.front().isLocalFile()) event->acceptProposedAction();
}

void WorldWindow::dropEvent(QDropEvent* event) {
  const std::string path =
      QFile::encodeName(event->mimeData()->urls().front().toLocalFile()).toStdString();
  event->acceptProposedAction();
  // Not while the drag source waits for the drop to end.
  QMetaObject::invokeMethod(
      this,
      [this, path] {
        if (QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).isDir()) {
          OpenFolder(path);
        } else {
          emit openRegionFile(path);
        }
      },
      Qt::QueuedConnection);
}
