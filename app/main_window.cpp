#include "app/main_window.h"

#include <cmath>

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include "app/decimal_separator.h"
#include "app/file_watcher.h"
#include "app/help_pane.h"
#include "app/plain_text.h"
#include "app/save_picture.h"
#include "app/viewer_model.h"
#include "app/virtual_keys.h"
#include "geodata/terrain_ray.h"
#include "navigation/pointer_readout.h"
#include "scene/scene_viewer.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int kLeft = 192, kTop = 140;                // outer top-left on the screen
constexpr int kOuterWidth = 783, kOuterHeight = 587;  // frame and title bar included
constexpr int kToolBarHeight = 29;

QFont SansSerif(int pixels, bool bold) {
  QFont font({"DejaVu Sans", "Liberation Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Labels size themselves to their caption.
void SetCaption(QLabel* label, const QString& caption) {
  label->setText(caption);
  label->adjustSize();
}

QToolButton* MakeToggle(QWidget* parent, const char* name, const QString& caption, int top) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(caption);
  button->setCheckable(true);
  button->setChecked(true);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setGeometry(528, top, 89, 22);
  return button;
}

// The view pixel under the pointer.
QPoint ViewPixel(const QMouseEvent& event) {
  return {static_cast<int>(std::floor(event.position().x())),
          static_cast<int>(std::floor(event.position().y()))};
}

// The wheel's turn in its own units (120 a notch). With Alt held the window system reports the
// vertical wheel as horizontal and a tilt wheel as vertical; a tilt wheel never zooms.
int VerticalWheelDelta(const QWheelEvent& event) {
  const QPoint delta = event.angleDelta();
  return event.modifiers() & Qt::AltModifier ? delta.x() : delta.y();
}

// A reload of the watched file: captions as an open sets them; no box, nothing closes the
// window. Only the first message is kept, for the readout label; the rest are only counted.
class ReloadReaderEvents : public ReaderEvents {
 public:
  explicit ReloadReaderEvents(TForm1& form) : form_(form) {}
  void SetFileNameCaption(const std::string& caption) override {
    SetCaption(form_.lblFileName, QString::fromStdString(caption));
  }
  void SetCoordsCaption(const std::string& caption) override {
    SetCaption(form_.lblCoords, QString::fromStdString(caption));
  }
  bool ShowMessage(const ReaderMessage& message, bool) override {
    firstMessage = QString::fromStdString(MessageText(message));
    return false;
  }
  QString firstMessage;

 private:
  TForm1& form_;
};

}  // namespace

void WindowReaderEvents::SetFileNameCaption(const std::string& caption) {
  SetCaption(form_.lblFileName, QString::fromStdString(caption));
}

void WindowReaderEvents::SetCoordsCaption(const std::string& caption) {
  SetCaption(form_.lblCoords, QString::fromStdString(caption));
}

bool WindowReaderEvents::ShowMessage(const ReaderMessage& message, bool closesWindow) {
  form_.dialogs_->ShowMessage(form_.windowTitle(), QString::fromStdString(MessageText(message)),
                              QMessageBox::NoIcon);
  if (closesWindow) form_.close();
  return !closesWindow;
}

TForm1::TForm1(std::unique_ptr<UserDialogs> dialogs)
    : dialogs_(std::move(dialogs)), liveModifiers_(&QGuiApplication::queryKeyboardModifiers) {
  if (!dialogs_) dialogs_ = std::make_unique<QtUserDialogs>(this);
  setObjectName("Form1");
  setWindowTitle("The viewer of xx_yy_conv.dat files of Vardok game");
  setFont(SansSerif(11, false));
  setAcceptDrops(true);

  // Controls sit at fixed client-area pixels; the tool bar is an ordinary child along the top.
  auto* client = new QWidget(this);
  setCentralWidget(client);

  ToolBar1 = new QToolBar(client);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolBar1->setGeometry(0, 0, kOuterWidth, kToolBarHeight);

  acExit = new QAction("Exit", this);
  acExit->setObjectName("acExit");
  acExit->setShortcut(Qt::Key_Escape);
  acOpen = new QAction("Open", this);
  acOpen->setObjectName("acOpen");
  acOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  acCamSwap = new QAction("Swap cameras", this);
  acCamSwap->setObjectName("acCamSwap");
  acCamSwap->setShortcut(Qt::Key_F2);
  addActions({acExit, acOpen, acCamSwap});
  connect(acExit, &QAction::triggered, this, &TForm1::acExitExecute);
  connect(acOpen, &QAction::triggered, this, &TForm1::acOpenExecute);
  connect(acCamSwap, &QAction::triggered, this, &TForm1::acCamSwapExecute);

  ToolBar1->addAction(acOpen);
  ToolButton1 = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(acOpen));
  ToolButton1->setObjectName("ToolButton1");
  ToolButton1->setFixedHeight(21);
  ToolButton1->setFocusPolicy(Qt::NoFocus);

  scene = MakeScene();
  camView = scene->camView;
  ptPerson = scene->ptPerson;
  camPerson = scene->camPerson;
  Container = scene->Container;
  txtCoords = scene->txtCoords;
  GLSphere1 = scene->GLSphere1;

  GLSceneViewer1 = new SceneViewer(*scene, client);
  GLSceneViewer1->setObjectName("GLSceneViewer1");
  GLSceneViewer1->move(8, 40);
  GLSceneViewer1->setMouseTracking(true);  // button-less moves drive the pointer probe
  GLSceneViewer1->installEventFilter(this);
  connect(GLSceneViewer1, &SceneViewer::renderingFailed, this, [this](const QString& message) {
    dialogs_->ShowMessage(windowTitle(), message, QMessageBox::Critical);
  });

  lblFileName = NewTextLabel(client);
  lblFileName->setObjectName("lblFileName");
  lblFileName->setFont(SansSerif(13, true));
  lblFileName->move(528, 40);
  SetCaption(lblFileName, "No File ...");
  lblCoords = NewTextLabel(client);
  lblCoords->setObjectName("lblCoords");
  lblCoords->move(528, 64);
  SetCaption(lblCoords, QString(21, ' '));

  bnWater = MakeToggle(client, "bnWater", "Water on/off", 96);
  bnGround = MakeToggle(client, "bnGround", "Ground on/off", 128);
  connect(bnWater, &QToolButton::clicked, this, &TForm1::bnWaterClick);
  connect(bnGround, &QToolButton::clicked, this, &TForm1::bnGroundClick);

  RichEdit1 = new HelpPane(client);
  RichEdit1->setGeometry(528, 160, 225, 305);

  // Between the help pane's bottom (465) and the view's (540).
  lblReadout = NewTextLabel(client);
  lblReadout->setObjectName("lblReadout");
  lblReadout->setGeometry(528, 472, 240, 68);
  lblReadout->setFont(SansSerif(10, false));
  lblReadout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblReadout->setWordWrap(true);

  move(kLeft, kTop);
  resize(kOuterWidth, kOuterHeight);

  // Keys and wheel turns are watched where the window system hands them to the window: once
  // each, before any control, after the command shortcuts have taken theirs.
  createWinId();
  windowHandle()->installEventFilter(this);

  FormCreate();
}

// The view holds the scene, so it goes before the scene does.
TForm1::~TForm1() {
  delete GLSceneViewer1;
}

void TForm1::SetLiveModifiers(std::function<Qt::KeyboardModifiers()> query) {
  liveModifiers_ = std::move(query);
}

void TForm1::WatchOpenedFiles(std::unique_ptr<DebounceTimer> timer) {
  watcher_ = std::make_unique<FileWatcher>(std::move(timer));
  connect(watcher_.get(), &FileWatcher::changed, this, &TForm1::ReloadWatchedFile);
}

void TForm1::FormCreate() {
  StartScene(*scene);
}

void TForm1::acExitExecute() {
  close();
}

void TForm1::acOpenExecute() {
  const std::optional<QString> chosen = dialogs_->ChooseFile();
  if (chosen) OpenFile(*chosen);
}

void TForm1::OpenFile(const QString& path) {
  OpenFile(QFile::encodeName(path).toStdString());
}

void TForm1::OpenFile(const std::string& path) {
  openedPath_ = path;
  if (watcher_) watcher_->Watch(path);
  WindowReaderEvents events(*this);
  const FileRead file = ReadGeodataFile(path, Geodata, events);
  if (file.summary.signatureOk) BuildTerrain();
  if (!file.error.empty()) {
    dialogs_->ShowMessage(windowTitle(), QString::fromLocal8Bit(file.error), QMessageBox::Critical);
  }
}

void TForm1::OpenFileLater(const std::string& path) {
  QMetaObject::invokeMethod(
      this, [this, path] { OpenFile(path); }, Qt::QueuedConnection);
}

void TForm1::BuildTerrain() {
  ::BuildTerrain(*scene, Geodata, bnWater->isChecked(), bnGround->isChecked());
  TerrainReplaced();
}

// Read as Open reads, except that no box is shown, nothing closes the window and neither camera
// moves. With a wrong signature (the file caught half written, say) the last picture stays.
void TForm1::ReloadWatchedFile() {
  ReloadReaderEvents events(*this);
  const FileRead file = ReadGeodataFile(watcher_->Path(), Geodata, events);
  if (file.summary.signatureOk) {
    ReplaceTerrainMeshes(*scene, Geodata, bnWater->isChecked(), bnGround->isChecked());
    TerrainReplaced();
  }
  reloadMessage_ =
      events.firstMessage.isEmpty() ? QString::fromLocal8Bit(file.error) : events.firstMessage;
  UpdateReadout();
}

void TForm1::TerrainReplaced() {
  ground_ = std::make_unique<GroundSurface>(Geodata);
  reloadMessage_.clear();
  UpdateReadout();
}

// Cast with the camera as the next frame draws it, so that the text never lags a camera move
// by a frame; it changes no camera, no HUD text and not FLastX or FLastY.
void TForm1::UpdateReadout() {
  QString text = reloadMessage_;
  if (text.isEmpty() && ground_ && pointer_) {
    const FrameTransforms next = ComputeFrameTransforms(
        *GLSceneViewer1->Camera(), GLSceneViewer1->width(), GLSceneViewer1->height());
    if (const std::optional<int> block =
            PointerBlock(*ground_, next, pointer_->x(), pointer_->y())) {
      const std::string readout = BlockReadout(Geodata, *block, SystemDecimalSeparator());
      text = QString::fromStdString(readout);
      copied_ = QString::fromStdString(CopiedPosition(Geodata, *block, readout));
    }
  }
  if (lblReadout->text() != text) lblReadout->setText(text);
}

void TForm1::acCamSwapExecute() {
  GLSceneViewer1->SetCamera(::acCamSwapExecute(*scene, GLSceneViewer1->Camera()));
  UpdateReadout();
}

void TForm1::bnWaterClick() {
  if (Container->Count() < 2) return;
  Container->Child(0).SetVisible(bnWater->isChecked());
}

void TForm1::bnGroundClick() {
  if (Container->Count() < 2) return;
  Container->Child(1).SetVisible(bnGround->isChecked());
}

void TForm1::FormKeyDown(int qtKey) {
  const Qt::KeyboardModifiers held = liveModifiers_();
  ::FormKeyDown(*scene, GLSceneViewer1->Camera(), Geodata, VirtualKeyCode(qtKey),
                {held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::ControlModifier)},
                SystemDecimalSeparator());
}

void TForm1::ViewMouseEvent(QMouseEvent* event) {
  const auto [x, y] = ViewPixel(*event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      GLSceneViewer1MouseDown(nav, x, y);
      break;
    case QEvent::MouseButtonDblClick:
      // Qt sends this in place of the second press.
      if (event->button() == Qt::LeftButton) GLSceneViewer1DblClick(*scene);
      GLSceneViewer1MouseDown(nav, x, y);
      break;
    case QEvent::MouseMove:
      // Only the left button keeps the pointer captured: a right or middle drag outside the
      // view waits until the pointer is back.
      if (!(event->buttons() & Qt::LeftButton) && !GLSceneViewer1->rect().contains(x, y)) return;
      GLSceneViewer1MouseMove(nav, *scene, GLSceneViewer1->Camera(), GLSceneViewer1->LastFrame(),
                              ShiftState(*event), x, y);
      break;
    default:
      break;
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle()) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      FormKeyDown(key->key());
      UpdateReadout();
      // After FormKeyDown, whatever has the focus: the last block the readout named.
      if (key->matches(QKeySequence::Copy) && !copied_.isEmpty())
        QGuiApplication::clipboard()->setText(copied_);
      if (key->matches(QKeySequence::Save)) {
        SavePicture(*dialogs_, windowTitle(), GLSceneViewer1->grabFramebuffer(),
                    openedPath_.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{openedPath_});
      }
    } else if (event->type() == QEvent::Wheel) {
      FormMouseWheel(*scene, VerticalWheelDelta(*static_cast<QWheelEvent*>(event)));
      UpdateReadout();
    }
  } else if (watched == GLSceneViewer1) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        ViewMouseEvent(mouse);
        pointer_ = ViewPixel(*mouse);
        UpdateReadout();
        break;
      }
      case QEvent::Leave:
        pointer_.reset();
        UpdateReadout();
        break;
      default:
        break;
    }
  }
  return false;  // nothing is consumed: the controls still get what the window has seen
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  ToolBar1->resize(width(), kToolBarHeight);
  SettleOuterSize();
}

void TForm1::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  SettleOuterSize();
}

// The outer size includes the frame, which the window manager reports only once the window is
// shown; until then (and with no frame at all) the client takes the whole size.
void TForm1::SettleOuterSize() {
  if (outerSizeSettled_ || !windowHandle()) return;
  const QMargins frame = windowHandle()->frameMargins();
  if (frame.isNull()) return;
  outerSizeSettled_ = true;
  resize(kOuterWidth - frame.left() - frame.right(), kOuterHeight - frame.top() - frame.bottom());
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && urls.front().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = event->mimeData()->urls().front().toLocalFile();
  event->acceptProposedAction();
  const std::string bytes = QFile::encodeName(path).toStdString();
  if (QFileInfo(path).isDir()) {
    QMetaObject::invokeMethod(
        this, [this, bytes] { emit openWorld(bytes); }, Qt::QueuedConnection);
    return;
  }
  // The drag source is not kept waiting while a message box is up.
  OpenFileLater(bytes);
}
