#include "app/world_window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <glm/geometric.hpp>

#include "app/decimal_separator.h"
#include "app/virtual_keys.h"
#include "navigation/orbit_camera.h"
#include "navigation/pointer_readout.h"
#include "scene/world_view.h"
#include "tools/world_map.h"
#include "world/world_ray.h"

namespace {

constexpr int kPollMilliseconds = 30;
const char kDot[] = " \u00B7 ";

enum Column { kFileColumn, kStatusColumn, kMessageColumn };

QString FileName(const std::string& path) {
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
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

}  // namespace

WorldWindow::WorldWindow(std::unique_ptr<UserDialogs> dialogs) : dialogs_(std::move(dialogs)) {
  if (!dialogs_) dialogs_ = std::make_unique<QtUserDialogs>(this);
  setObjectName("WorldWindow");
  setWindowTitle("Vardok world");
  setAcceptDrops(true);

  acOpenFolder = new QAction("Open folder", this);
  acOpenFolder->setObjectName("acOpenFolder");
  acOpenFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  acLevelTint = new QAction("Levels tinted", this);
  acLevelTint->setObjectName("acLevelTint");
  acLevelTint->setShortcut(Qt::Key_L);
  acLevelTint->setCheckable(true);
  acClose = new QAction("Close", this);
  acClose->setObjectName("acClose");
  acClose->setShortcut(Qt::Key_Escape);
  acReload = new QAction("Reload", this);
  acReload->setObjectName("acReload");
  acReload->setShortcut(Qt::Key_F5);
  addActions({acOpenFolder, acLevelTint, acClose, acReload});
  connect(acReload, &QAction::triggered, this, &WorldWindow::Reload);
  connect(acOpenFolder, &QAction::triggered, this, [this] {
    if (const std::optional<QString> folder = dialogs_->ChooseFolder())
      OpenFolder(QFile::encodeName(*folder).toStdString());
  });
  connect(acClose, &QAction::triggered, this, &QWidget::close);
  QToolBar* tools = addToolBar("World");
  tools->setMovable(false);
  tools->setFloatable(false);
  tools->addAction(acOpenFolder);

  auto* client = new QWidget(this);
  setCentralWidget(client);
  auto* columns = new QHBoxLayout(client);
  auto* left = new QVBoxLayout;
  columns->addLayout(left);
  view = new WorldView(client);
  view->setObjectName("worldView");
  connect(acLevelTint, &QAction::toggled, view, &WorldView::SetLevelTint);
  view->setMouseTracking(true);
  view->installEventFilter(this);
  view->SetLattice(kCoarseVerticesPerSide, kCoarseStep * kBlockSize);
  connect(view, &WorldView::fileChanged, this, [this](const std::string& path) {
    if (const int row = PanelRow(path); row >= 0) MarkChanged(static_cast<std::size_t>(row));
  });
  connect(view, &WorldView::renderingFailed, this, [this](const QString& message) {
    dialogs_->ShowMessage(windowTitle(), message, QMessageBox::Critical);
  });
  left->addWidget(view);
  lblPointer = new QLabel(client);
  lblPointer->setObjectName("lblPointer");
  lblPointer->setFixedWidth(WorldView::kSize);
  lblPointer->setMinimumHeight(2 * lblPointer->fontMetrics().height());
  lblPointer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblPointer->setWordWrap(true);
  left->addWidget(lblPointer);
  left->addStretch();

  auto* right = new QVBoxLayout;
  columns->addLayout(right, 1);
  lblFolder = new QLabel(client);
  lblFolder->setObjectName("lblFolder");
  right->addWidget(lblFolder);
  progress = new QProgressBar(client);
  progress->setObjectName("progress");
  progress->setFormat("%v / %m files");
  progress->setRange(0, 1);
  right->addWidget(progress);
  panel = new QTableWidget(0, 3, client);
  panel->setObjectName("panel");
  panel->setHorizontalHeaderLabels({"file", "status", "first message"});
  panel->setSelectionBehavior(QAbstractItemView::SelectRows);
  panel->setSelectionMode(QAbstractItemView::SingleSelection);
  panel->setEditTriggers(QAbstractItemView::NoEditTriggers);
  panel->verticalHeader()->hide();
  panel->horizontalHeader()->setStretchLastSection(true);
  panel->setMinimumWidth(420);
  panel->installEventFilter(this);
  connect(panel, &QTableWidget::cellClicked, this, [this](int row, int) { FlyTo(row); });
  right->addWidget(panel);

  poll_ = new QTimer(this);
  poll_->setInterval(kPollMilliseconds);
  connect(poll_, &QTimer::timeout, this, &WorldWindow::Poll);
  GoHome();
}

// The loader goes first: it cancels and waits for its workers.
WorldWindow::~WorldWindow() = default;

void WorldWindow::Release() {
  loader_.reset();
  poll_->stop();
  view->Clear();
  grids_.Clear();
  files_.clear();
  shown_.clear();
  changed_.clear();
  named_.clear();
  holders_.clear();
  catalogued_ = complete_ = false;
  lowest_ = highest_ = 0;
  lblPointer->clear();
  panel->setRowCount(0);
}

void WorldWindow::OpenFolder(const std::string& folder) {
  Release();

  loader_ = std::make_unique<RegionLoader>(folder);
  const std::vector<std::string>& paths = loader_->Files();
  files_.resize(paths.size());
  shown_.resize(paths.size());
  changed_.resize(paths.size());
  for (const std::string& path : paths)
    named_.push_back(ParseRegionFileName(FileName(path).toStdString()));
  const QString name = QFile::decodeName(QByteArray::fromStdString(folder));
  setWindowTitle("Vardok world - " + name);
  lblFolder->setText(loader_->ListError()
                         ? QString("Cannot list %1: %2")
                               .arg(name, QString::fromLocal8Bit(loader_->ListError().message()))
                         : name);
  panel->setRowCount(static_cast<int>(paths.size()));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    panel->setItem(static_cast<int>(i), kFileColumn, new QTableWidgetItem(FileName(paths[i])));
    panel->setItem(static_cast<int>(i), kStatusColumn, new QTableWidgetItem("reading"));
    panel->setItem(static_cast<int>(i), kMessageColumn, new QTableWidgetItem());
  }
  progress->setRange(0, std::max<int>(1, static_cast<int>(paths.size())));
  progress->setValue(0);
  Place({});
  GoHome();
  poll_->start();
  Poll();
}

bool WorldWindow::Loaded() const {
  return loader_ && complete_;
}

std::size_t WorldWindow::FilesRead() const {
  return loader_ ? loader_->Progress().done : 0;
}

void WorldWindow::closeEvent(QCloseEvent* event) {
  Release();
  QMainWindow::closeEvent(event);
}

int WorldWindow::LoadStatus() const {
  std::vector<CatalogueEntry> entries;
  for (const LoadedFile& file : files_) {
    if (file.entry) entries.push_back(*file.entry);
  }
  return CatalogueExitStatus(entries);
}

std::vector<std::string> WorldWindow::Report() const {
  std::vector<std::string> lines;
  if (!loader_) return lines;
  if (loader_->ListError()) {
    lines.push_back("Cannot list the folder " + loader_->Folder() + ": " +
                    loader_->ListError().message());
  } else if (loader_->Files().empty()) {
    lines.push_back("no geodata files in " + loader_->Folder());
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i].entry) continue;
    const CatalogueEntry& entry = *files_[i].entry;
    const std::string& path = loader_->Files()[i];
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
  catalogued_ = update.catalogue.has_value();
  const MergeResult merged = MergeLoad(files_, std::move(update));
  complete_ = merged.complete;
  if (!merged.changed.empty()) Place(merged.changed);
  const LoadProgress done = loader_->Progress();
  progress->setValue(static_cast<int>(done.done));
  if (Loaded()) {
    poll_->stop();
    // Only now are every square's neighbours known, which the skirts hang toward.
    view->EnableChunks();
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
    // Meshes not yet moved to the view: they arrived after the square was shown without them.
    const bool fresh = files_[i].coarse && !files_[i].coarse->ground.empty();
    if (drawn && (!shown_[i] || fresh)) ShowFile(i);
    if (!drawn && shown_[i]) view->RemoveSquare(static_cast<int>(i));
    shown_[i] = drawn;
    UpdatePanelRow(i);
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
  if (CoarseRegion* coarse = files_[file].coarse.get()) {
    if (coarse->heldQuads > 0) {
      lowest_ = std::min(lowest_, static_cast<double>(coarse->lowestZ));
      highest_ = std::max(highest_, static_cast<double>(coarse->highestZ));
    }
    // From now on the meshes live in the view; the pointer line needs only the heights.
    square.ground = std::move(coarse->ground);
    square.water = std::move(coarse->water);
    square.triangles = 2 * coarse->heldQuads;
    square.lowestZ = coarse->lowestZ;
    square.highestZ = coarse->highestZ;
    square.lowestBlockZ = coarse->lowestBlockZ;
    square.highestBlockZ = coarse->highestBlockZ;
    square.minHeight = coarse->minHeight;
  }
  square.offset = RegionOffset(frame_, *entry.region);
  square.halfSide = static_cast<float>(kRegionSize / 2);
  square.mark = MarkOf(entry.status);
  square.label = RegionLabel(*entry.region);
  // Chunks are read again only from the file that was read here.
  if (entry.identity) square.path = loader_->Files()[file];
  square.identity = entry.identity;
  view->ShowSquare(static_cast<int>(file), std::move(square));
}

void WorldWindow::MarkChanged(std::size_t file) {
  if (changed_[file]) return;
  changed_[file] = true;
  UpdatePanelRow(file);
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

void WorldWindow::UpdatePanelRow(std::size_t file) {
  const CatalogueEntry& entry = *files_[file].entry;
  const int row = static_cast<int>(file);
  panel->item(row, kStatusColumn)
      ->setText(changed_[file] ? QString("changed") : QString::fromUtf8(StatusName(entry.status)));
  panel->item(row, kMessageColumn)
      ->setText(entry.drawnInstead ? "not drawn: " + FileName(*entry.drawnInstead)
                                   : QString::fromStdString(entry.firstMessage));
  ++rowsWritten_;
}

int WorldWindow::PanelRow(const std::string& path) const {
  if (!loader_) return -1;
  const std::vector<std::string>& paths = loader_->Files();
  const auto found = std::find(paths.begin(), paths.end(), path);
  return found == paths.end() ? -1 : static_cast<int>(found - paths.begin());
}

// The camera at home looking at the box's centre, from as far as the whole box needs.
void WorldWindow::LookAt(const glm::dvec3& low, const glm::dvec3& high) {
  const glm::dvec3 centre = (low + high) / 2.0;
  view->Pivot().SetPosition(glm::vec3(centre.x, centre.y, 0));
  const Frustum shape = CameraFrustum(view->OrbitCamera(), view->width(), view->height());
  const glm::dvec3 offset(centre.x, centre.y, 0);
  ResetViewCamera(view->OrbitCamera(),
                  std::max(WorldHomeDistance(low - offset, high - offset, shape), kHomeDistance));
  UpdatePointerLine();
}

void WorldWindow::GoHome() {
  const glm::dvec3 half(frame_.halfWidth, frame_.halfHeight, 0);
  LookAt(glm::dvec3(-half.x, -half.y, lowest_), glm::dvec3(half.x, half.y, highest_));
  bounds_ = WorldOrbitBounds(glm::length(view->OrbitCamera().Position()));
  atHome_ = true;
}

void WorldWindow::FlyTo(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= files_.size()) return;
  const LoadedFile& file = files_[static_cast<std::size_t>(row)];
  if (!file.entry || !file.entry->region) return;
  const glm::dvec3 centre = RegionOffset(frame_, *file.entry->region);
  const glm::dvec3 half(kRegionSize / 2, kRegionSize / 2, 0);
  LookAt(centre - half + glm::dvec3(0, 0, lowest_), centre + half + glm::dvec3(0, 0, highest_));
  atHome_ = false;
}

// The regions drawn with their coarse ground, and the file of each.
std::vector<ShownRegion> WorldWindow::ShownRegions(std::vector<std::size_t>& fileOf) const {
  std::vector<ShownRegion> shown;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!shown_[i] || !files_[i].coarse) continue;
    shown.push_back({*files_[i].entry->region, files_[i].coarse});
    fileOf.push_back(i);
  }
  return shown;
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
  GoHome();
  if (pose.at) {
    const double x = (*pose.at)[0], y = (*pose.at)[1];
    if (std::abs(x - frame_.centerX) > frame_.halfWidth ||
        std::abs(y - frame_.centerY) > frame_.halfHeight) {
      return false;
    }
    // On the ground drawn there: a vertical line cast over the world, height 0 over a hole.
    std::vector<std::size_t> fileOf;
    const std::vector<ShownRegion> shown = ShownRegions(fileOf);
    const std::optional<WorldHit> hit =
        CastOverWorld(shown, frame_, ToScene(frame_, x, y, 1e7), ToScene(frame_, x, y, -1e7));
    view->Pivot().SetPosition(glm::vec3(ToScene(frame_, x, y, hit ? hit->point.z : 0)));
  }
  Camera& camera = view->OrbitCamera();
  const float home = glm::length(camera.Position());
  OrbitPitch(camera,
             static_cast<float>(90 - double{kHomePitch} - std::clamp(pose.elevation, -90.0, 90.0)));
  // A positive turn is clockwise.
  TurnAboutVertical(
      camera, static_cast<float>(-std::remainder(pose.azimuth, 360.0) * std::numbers::pi / 180));
  if (pose.distance)
    ScaleTargetDistance(camera, static_cast<float>(*pose.distance / home), bounds_);
  atHome_ = false;
  UpdatePointerLine();
  return true;
}

void WorldWindow::UpdatePointerLine() {
  QString text;
  if (pointer_) {
    std::vector<std::size_t> fileOf;
    const std::vector<ShownRegion> shown = ShownRegions(fileOf);
    const FrameTransforms next = view->NextFrame();
    const SightLine sight = PixelSightLine(next, pointer_->x(), pointer_->y());
    if (const std::optional<WorldHit> hit =
            CastOverDrawn(shown, frame_, sight.from, sight.to, view->SquaresInChunks(), grids_)) {
      const std::size_t file = fileOf[hit->shown];
      const std::shared_ptr<const CachedGrid> grid = grids_.Grid(loader_->Files()[file]);
      const std::string region = "region " + RegionLabel(shown[hit->shown].region);
      if (!grid->identity || grid->identity != files_[file].entry->identity) {
        // Nothing of another file is mixed into what the square shows.
        MarkChanged(file);
        text = QString::fromStdString(region + kDot + "changed");
      } else if (hit->block < grid->storedBlocks) {
        std::string line = BlockReadout(grid->state, hit->block, SystemDecimalSeparator());
        std::replace(line.begin(), line.end(), '\n', ' ');
        text = QString::fromStdString(region + kDot + line);
      }
    }
  }
  if (lblPointer->text() != text) lblPointer->setText(text);
}

void WorldWindow::ViewMouseEvent(QMouseEvent* event) {
  const int x = static_cast<int>(std::floor(event->position().x()));
  const int y = static_cast<int>(std::floor(event->position().y()));
  if (event->type() == QEvent::MouseButtonDblClick && event->button() == Qt::LeftButton) GoHome();
  if (event->type() == QEvent::MouseMove &&
      DragOrbitCamera(view->OrbitCamera(), nav_, ShiftState(*event), x, y)) {
    atHome_ = false;
  }
  nav_.FLastX = x;
  nav_.FLastY = y;
  pointer_ = QPoint(x, y);
  UpdatePointerLine();
}

bool WorldWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        ViewMouseEvent(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::Wheel: {
        ZoomOrbitCamera(view->OrbitCamera(), static_cast<QWheelEvent*>(event)->angleDelta().y(),
                        bounds_);
        atHome_ = false;
        UpdatePointerLine();
        return true;
      }
      case QEvent::Leave:
        pointer_.reset();
        UpdatePointerLine();
        break;
      default:
        break;
    }
  } else if (watched == panel && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && panel->currentRow() >= 0) {
      emit openRegionFile(loader_->Files()[static_cast<std::size_t>(panel->currentRow())]);
      return true;
    }
  }
  return false;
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
