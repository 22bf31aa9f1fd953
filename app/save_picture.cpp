#include "app/save_picture.h"

#include <optional>

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include "tools/output_check.h"

QString WritePng(const QImage& image, const QString& path) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return "cannot encode the picture as PNG";
  // Unbuffered: Qt's write buffer drops what a short write at its flush leaves (seen on a file
  // size limit), so each write goes to the file here and is checked.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
  for (qint64 written = 0; written < png.size();) {
    const qint64 n = file.write(png.constData() + written, png.size() - written);
    if (n <= 0) return file.errorString();
    written += n;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

void SavePicture(UserDialogs& dialogs, const QString& title, const QImage& picture,
                 const std::vector<std::string>& shown) {
  const std::optional<QString> chosen = dialogs.ChooseSavePicture();
  if (!chosen) return;
  const std::string path = QFile::encodeName(*chosen).toStdString();
  if (const std::string clash = OutputClash("the picture", path, {".png"}, shown); !clash.empty()) {
    dialogs.ShowMessage(title, QString::fromStdString(clash), QMessageBox::Warning);
    return;
  }
  if (const QString error = WritePng(picture, *chosen); !error.isEmpty())
    dialogs.ShowMessage(title, QString("Cannot write %1: %2").arg(*chosen, error),
                        QMessageBox::Critical);
}
