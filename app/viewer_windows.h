#pragma once
// The program's two windows: the region window TForm1 and the world window, each made when it
// is first needed. A region opened from the world (Enter on a panel row, a file dropped on the
// world window) goes to the region window; a folder dropped on either window goes to the world
// window. The program ends when the last window shown closes.

#include <functional>
#include <memory>
#include <string>

#include <QObject>

class TForm1;
class UserDialogs;
class WorldWindow;

class ViewerWindows : public QObject {
  Q_OBJECT

 public:
  // `watch`: the region window reads its file again whenever it changes (--watch).
  // `makeDialogs` gives each window its dialogs (null: the real ones).
  using DialogMaker = std::function<std::unique_ptr<UserDialogs>()>;
  explicit ViewerWindows(bool watch, DialogMaker makeDialogs = {});
  ~ViewerWindows() override;

  // The region window, made and shown on first use.
  TForm1& Region();
  // The windows made so far (null: not yet).
  TForm1* RegionWindow() const { return region_.get(); }
  WorldWindow* World() const { return world_.get(); }
  // Shows the world window (made on first use) with `folder` loading in it.
  void ShowWorld(const std::string& folder);
  // Shows the region window and opens `path` there as its Open command would, once the event
  // loop runs again.
  void OpenRegionFile(const std::string& path);

 private:
  bool watch_;
  DialogMaker makeDialogs_;
  std::unique_ptr<WorldWindow> world_;
  std::unique_ptr<TForm1> region_;
};
