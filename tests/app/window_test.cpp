// The main window driven through its window-system input: layout, commands and key routing,
// the help pane, the toggles and opening files.

#include <sys/stat.h>

#include <fstream>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "app/help_pane.h"
#include "tests/app/window_fixture.h"

namespace {

// Expected both as the window's title and as the title of its message boxes. It is built before
// main creates the QApplication, which a QString allows and a widget would not.
const QString kCaption = "The viewer of xx_yy_conv.dat files of Vardok game";

// A file of region (16, 20) with a few flat blocks.
GeodataBytes GoodFile() {
  // The values return in the checks below: region (16, 20) gives X = (16 - 20) * 32768 = -131072
  // and Y = (20 - 18) * 32768 = 65536, and the lowest of the three heights, -300, becomes
  // Geodata.MinHeight.
  GeodataBytes bytes(16, 20);
  bytes.Flat(100, -20).Flat(-300, 0).Flat(50, 10);
  return bytes;
}

}  // namespace

TEST_F(WindowTest, ControlsSitAtTheirPlacesAndKeepThemWhenResized) {
  EXPECT_EQ(form_->windowTitle(), kCaption);
  EXPECT_EQ(form_->frameGeometry(), QRect(192, 140, 783, 587));

  // Measured through At and not by geometry(), which is relative to the parent: a control nested
  // in another widget is still compared in the window's coordinates.
  const auto clientRect = [this](const QWidget* w) { return QRect(At(w, {0, 0}), w->size()); };
  // One table for both passes, so the second loop proves that the resize moved and stretched none
  // of these controls.
  const std::vector<std::pair<QWidget*, QRect>> places = {
      {form_->GLSceneViewer1, {8, 40, 500, 500}},
      {form_->bnWater, {528, 96, 89, 22}},
      {form_->bnGround, {528, 128, 89, 22}},
      {form_->RichEdit1, {528, 160, 225, 305}},
  };
  for (const auto& [widget, rect] : places)
    EXPECT_EQ(clientRect(widget), rect) << widget->objectName().toStdString();
  // Only the corner of each label is compared; its size is left free, as it may depend on the
  // text.
  EXPECT_EQ(At(form_->lblFileName, {0, 0}), QPoint(528, 40));
  EXPECT_EQ(At(form_->lblCoords, {0, 0}), QPoint(528, 64));
  // The toolbar spans the client width, which is asked of the form because the 783 above includes
  // any frame the window system adds.
  EXPECT_EQ(clientRect(form_->ToolBar1), QRect(0, 0, form_->width(), 29));
  EXPECT_EQ(form_->ToolButton1->text(), "Open");
  EXPECT_EQ(form_->ToolButton1->height(), 21);

  EXPECT_EQ(form_->lblFileName->text(), "No File ...");
  EXPECT_EQ(form_->lblFileName->font().pixelSize(), 13);
  EXPECT_TRUE(form_->lblFileName->font().bold());
  EXPECT_EQ(form_->lblCoords->text(), QString(21, ' '));
  EXPECT_EQ(form_->bnWater->text(), "Water on/off");
  EXPECT_EQ(form_->bnGround->text(), "Ground on/off");
  EXPECT_TRUE(form_->bnWater->isChecked());
  EXPECT_TRUE(form_->bnGround->isChecked());
  EXPECT_EQ(form_->RichEdit1->toPlainText().split('\n'), HelpPaneLines());
  EXPECT_EQ(HelpPaneLines().size(), 17);
  EXPECT_EQ(form_->RichEdit1->font().pixelSize(), 11);

  form_->resize(900, 700);
  // Runs the event loop so that the resize and the layout it causes are done before the places are
  // read again.
  QTest::qWait(50);
  EXPECT_EQ(clientRect(form_->ToolBar1), QRect(0, 0, 900, 29));
  for (const auto& [widget, rect] : places)
    EXPECT_EQ(clientRect(widget), rect) << widget->objectName().toStdString();
}

TEST_F(WindowTest, CommandKeysRunTheirCommandsAndNeverReachTheWalkerKeys) {
  // With the focus in the help pane the keys meet a child control first, the case in which a
  // command key could be swallowed or passed on.
  form_->RichEdit1->setFocus();
  ASSERT_TRUE(form_->RichEdit1->hasFocus());

  // F2 shows the walk camera; had the key gone on to the walker keys, they would have
  // rewritten the HUD text for the walk camera.
  Key(Qt::Key_F2);
  EXPECT_EQ(form_->GLSceneViewer1->Camera(), form_->camPerson);
  EXPECT_EQ(form_->txtCoords->Text(), "0123456789");

  // The Ctrl key alone is an ordinary key and reaches the walker keys; O with it does not.
  KeyPress(Qt::Key_Control, Qt::NoModifier);
  // The walker stands at scene (0, 0, 2000), the middle of a region 32768 units wide, so the HUD
  // reads 32768 / 2 = 16384 on both axes.
  EXPECT_EQ(form_->txtCoords->Text(), "x=16384\r\ny=16384\r\nz=2000");
  // Puts the marker text back; the press of Ctrl has just overwritten it, and without this a
  // rewrite caused by O could not be told from the earlier one.
  form_->txtCoords->SetText("0123456789");
  KeyPress(Qt::Key_O, Qt::ControlModifier);  // the dialog is cancelled
  EXPECT_EQ(dialogs_->chooseCalls, 1);
  EXPECT_EQ(form_->txtCoords->Text(), "0123456789");
  KeyRelease(Qt::Key_O, Qt::ControlModifier);
  KeyRelease(Qt::Key_Control, Qt::NoModifier);

  Key(Qt::Key_Escape);
  EXPECT_FALSE(form_->isVisible());
  // The marker survived the key releases and Escape too, and the walker has not left its starting
  // point.
  EXPECT_EQ(form_->txtCoords->Text(), "0123456789");
  EXPECT_EQ(form_->ptPerson->Position(), glm::vec3(0, 0, 2000));
}

TEST_F(WindowTest, ArrowKeysReachTheWalkerOnceAndLeaveThePaneCaret) {
  Key(Qt::Key_F2);
  form_->RichEdit1->setFocus();
  QTextCursor caret = form_->RichEdit1->textCursor();
  // A caret inside the text can show a stray key: Right taken by the pane would move it from 5 to
  // 6.
  caret.setPosition(5);
  form_->RichEdit1->setTextCursor(caret);

  Key(Qt::Key_Up);
  // A single step is 100 units, so a key delivered twice would show as 200. The HUD's y runs
  // against the scene's: 16384 - 100 = 16284.
  EXPECT_EQ(form_->ptPerson->Position(), glm::vec3(0, 100, 2000));
  EXPECT_EQ(form_->txtCoords->Text(), "x=16384\r\ny=16284\r\nz=2000");

  heldKeys_ = Qt::ShiftModifier;  // the live key state, not the event's, sets the step
  // Key sends this event without a modifier, yet the step drops from 100 to 10, because the window
  // asks the function set in SetUp, which returns heldKeys_.
  Key(Qt::Key_Right);
  EXPECT_EQ(form_->ptPerson->Position(), glm::vec3(10, 100, 2000));

  // Position and anchor are both compared, so an arrow that only extended a selection would be
  // caught as well.
  EXPECT_EQ(form_->RichEdit1->textCursor().position(), 5);
  EXPECT_EQ(form_->RichEdit1->textCursor().anchor(), 5);
  // The longest line is wider than the pane, yet the arrows do not scroll it either.
  ASSERT_GT(form_->RichEdit1->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(form_->RichEdit1->horizontalScrollBar()->value(), 0);
}

TEST_F(WindowTest, HelpPaneKeepsItsTextAndTheClipboard) {
  form_->RichEdit1->setFocus();
  // With everything selected, a typed character, a deletion, a cut or a paste would replace the
  // whole text, and a copy would have something to put on the clipboard.
  form_->RichEdit1->selectAll();
  // Serves two checks: a paste would bring this word into the pane, and a copy or cut would push
  // it off the clipboard.
  QApplication::clipboard()->setText("pasted");
  const QString text = form_->RichEdit1->toPlainText();

  for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
           {Qt::Key_A, Qt::NoModifier},
           {Qt::Key_Delete, Qt::NoModifier},
           {Qt::Key_Backspace, Qt::NoModifier},
           {Qt::Key_Return, Qt::NoModifier},
           {Qt::Key_V, Qt::ControlModifier},
           {Qt::Key_X, Qt::ControlModifier},
           {Qt::Key_C, Qt::ControlModifier},
           {Qt::Key_Insert, Qt::ShiftModifier},
       }) {
    Key(key, modifiers);
    EXPECT_EQ(form_->RichEdit1->toPlainText(), text) << key;
  }
  // One check after the loop is enough, since nothing in the loop would put the word back once a
  // copy or cut had replaced it.
  EXPECT_EQ(QApplication::clipboard()->text(), "pasted");
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(WindowTest, TogglesApplyToTheNextFileAndThenToItsMeshes) {
  // Switched off before any file is open, so the state has to be remembered until the water mesh
  // exists.
  Click(form_->bnWater);
  EXPECT_FALSE(form_->bnWater->isChecked());
  ASSERT_EQ(form_->Container->Count(), 1);  // the placeholder square stays as it was
  EXPECT_TRUE(form_->Container->Child(0).Visible());

  form_->OpenFile(WriteFile("16_20_conv.dat", GoodFile()));
  // Opening a file replaces the single placeholder with two meshes, water as child 0 and ground as
  // child 1. The water mesh must come up already hidden, the ground mesh visible.
  ASSERT_EQ(form_->Container->Count(), 2);
  EXPECT_FALSE(form_->Container->Child(0).Visible());
  EXPECT_TRUE(form_->Container->Child(1).Visible());

  Click(form_->bnGround);
  EXPECT_FALSE(form_->Container->Child(1).Visible());
  // Water comes back while the ground stays hidden: each button acts on its own mesh only.
  Click(form_->bnWater);
  EXPECT_TRUE(form_->Container->Child(0).Visible());
  EXPECT_FALSE(form_->Container->Child(1).Visible());
}

TEST_F(WindowTest, OpenButtonReadsTheChosenFile) {
  const QString path = WriteFile("16_20_conv.dat", GoodFile());
  dialogs_->choices.push_back(path);
  Click(form_->ToolButton1);
  EXPECT_EQ(dialogs_->chooseCalls, 1);
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_EQ(form_->lblFileName->text(), "16_20_conv.dat");
  EXPECT_EQ(form_->lblCoords->text(), "X=-131072; Y=65536");
  // The new text is shorter than the 21 spaces the label starts with, and the label must not shift
  // with it.
  EXPECT_EQ(form_->lblCoords->pos(), QPoint(528, 64));
  EXPECT_EQ(Geodata.MinHeight, -300);
  EXPECT_EQ(form_->Container->Count(), 2);
}

// What must not change when an open does nothing.
struct Shown {
  QString fileName, coords;
  // Addresses kept only for comparison and not followed, so they may outlive the objects. They
  // reveal meshes that were rebuilt even when their number stays the same.
  std::vector<const SceneObject*> meshes;
  glm::vec3 camera;

  explicit Shown(const TForm1& form)
      : fileName(form.lblFileName->text()),
        coords(form.lblCoords->text()),
        camera(form.camView->Position()) {
    for (int i = 0; i < form.Container->Count(); ++i)
      meshes.push_back(&form.Container->Child(i));
  }
  // Compares member by member, the camera's floats exactly: a camera set anew to a slightly
  // different place counts as a change.
  bool operator==(const Shown&) const = default;
};

TEST_F(WindowTest, CancelledDialogChangesNothing) {
  const Shown before(*form_);
  // No choice is queued in the fake dialogs, so the chooser is asked once and returns no file.
  Key(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(dialogs_->chooseCalls, 1);
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_TRUE(Shown(*form_) == before);
}

TEST_F(WindowTest, WrongSignatureAfterAGoodFileChangesNothing) {
  form_->OpenFile(WriteFile("16_20_conv.dat", GoodFile()));
  // A position set by hand, so that a failed open which put the camera back to a default would
  // show in the comparison.
  form_->camView->SetPosition({1, 2, 3});
  const Shown before(*form_);
  const float originX = Geodata.OriginX;

  // Region (1, 2) differs from the good file's (16, 20), so an origin taken from this header
  // before the refusal would change Geodata.OriginX, which Shown does not cover.
  std::vector<std::byte> wrong = GeodataBytes(1, 2).Flat(5, 5).Take();
  wrong[5] = std::byte{0x01};  // the signature's last byte
  form_->OpenFile(WriteFile("wrong.dat", wrong));

  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].text, "Uncorrect file signature ...");
  EXPECT_EQ(dialogs_->boxes[0].title, kCaption);
  EXPECT_TRUE(Shown(*form_) == before);
  EXPECT_EQ(Geodata.OriginX, originX);
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(WindowTest, MalformedFileShowsItsFirstMessageAndClosesAfterTheRead) {
  GeodataBytes bytes(20, 18);
  // Two stray words between two valid blocks: one box is expected, for the first word, and the
  // reading has to find its way to the second block.
  bytes.Flat(10, 0).Word(0x0201).Word(0x0300).Flat(20, 0);
  form_->OpenFile(WriteFile("bad.dat", bytes));

  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].text, "Unknown id ... 0201 adr:0000001A");
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->lblFileName->text(), "bad.dat");
  EXPECT_EQ(form_->Container->Count(), 2);  // the read went on and the meshes were built
  // The stray words take no place in the grid: the second flat block lands at index 1, right after
  // the first.
  EXPECT_EQ(Geodata.BlockGrid[1].Height, 20);
}

// The window's reader events, counting the messages the reader hands them.
class CountedWindowEvents : public ReaderEvents {
 public:
  explicit CountedWindowEvents(TForm1& form) : window_(form) {}
  void SetFileNameCaption(const std::string& caption) override {
    window_.SetFileNameCaption(caption);
  }
  void SetCoordsCaption(const std::string& caption) override { window_.SetCoordsCaption(caption); }
  bool ShowMessage(const ReaderMessage& message, bool closesWindow) override {
    // Counted before the call is passed on, so handed is the number of messages that reach the
    // window, whatever it does with them.
    ++handed;
    // The window's own answer goes back to the reader unchanged, so the count is taken under the
    // same conditions as a real open.
    return window_.ShowMessage(message, closesWindow);
  }
  int handed = 0;

 private:
  WindowReaderEvents window_;
};

TEST_F(WindowTest, ManyUnknownIdsShowOneBoxAndTheRestAreOnlyCounted) {
  GeodataBytes bytes(20, 18);
  bytes.Flat(10, 0);
  for (int i = 0; i < 5000; ++i)
    bytes.Word(0xFFFF);
  bytes.Flat(20, 0);
  const QString path = WriteFile("ids.dat", bytes);

  form_->OpenFile(path);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].text, "Unknown id ... FFFF adr:0000001A");
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(Geodata.BlockGrid[1].Height, 20);  // read to the end
  EXPECT_EQ(form_->Container->Count(), 2);     // then the meshes were built

  // Past the box, the reader handed the window nothing to format: it only counted.
  CountedWindowEvents counted(*form_);
  // The reader is called directly on the same file, because OpenFile gives no access to the events
  // object or to the summary.
  const FileRead again = ReadGeodataFile(QFile::encodeName(path).toStdString(), Geodata, counted);
  EXPECT_EQ(counted.handed, 1);
  // Each of the 5000 words counts as one message, the one handed to the window included.
  EXPECT_EQ(again.summary.messages, 5000u);
}

TEST_F(WindowTest, UnreadableFileNamesItsPathAndTheFailure) {
  const QString fifo = folder_.filePath("fifo.dat");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QString path, reason;
  } cases[] = {
      {folder_.filePath("missing.dat"), "No such file or directory"},
      {fifo, "Not a regular file"},  // refused at once: opening it would wait for a writer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const Shown before(*form_);
    // Boxes pile up in the fake dialogs; clearing them makes boxes[0] belong to the current case.
    dialogs_->boxes.clear();
    form_->OpenFile(c.path);

    ASSERT_EQ(dialogs_->boxes.size(), 1u);
    EXPECT_EQ(dialogs_->boxes[0].text, "Cannot open file \"" + c.path + "\". " + c.reason + ".");
    EXPECT_EQ(dialogs_->boxes[0].title, kCaption);
    EXPECT_EQ(dialogs_->boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(Shown(*form_) == before);
  }
}

TEST_F(WindowTest, FileNamedInAnyBytesOpensFromTheCommandLine) {
  // 0xFF is no UTF-8: a name that went through QString would lose it.
  const std::string path = QFile::encodeName(folder_.path()).toStdString() + "/20_18_\xFF.dat";
  const std::vector<std::byte> bytes = GoodFile().Take();
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the window opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
  form_->OpenFileLater(path);
  // The open is deferred, so the event loop has to run. A count of 2 marks the end, as the
  // placeholder alone counts 1.
  EXPECT_TRUE(QTest::qWaitFor([this] { return form_->Container->Count() == 2; }));
  EXPECT_TRUE(dialogs_->boxes.empty());
}

TEST_F(WindowTest, DroppedFileOpensOverAnyControl) {
  const QString path = WriteFile("16_20_conv.dat", GoodFile());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  // Delivered to the window as the window system does; the window finds the control below.
  const QPoint overPane = At(form_->RichEdit1, {50, 50});
  // The enter event has to come first and be accepted, as in a real drag; the drop is then sent to
  // the same point with the same data.
  QDragEnterEvent enter(overPane, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(overPane, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The pane under the pointer must not take the drop itself and insert the file's address as
  // text.
  EXPECT_EQ(form_->RichEdit1->toPlainText().split('\n'), HelpPaneLines());

  // Reading may start only after the drop event has returned, so the test waits for the label and
  // does not check it at once.
  EXPECT_TRUE(QTest::qWaitFor([this] { return form_->lblFileName->text() == "16_20_conv.dat"; }));
  EXPECT_EQ(form_->Container->Count(), 2);
}
