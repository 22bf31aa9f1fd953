#include "app/command_line.h"

#include <sys/stat.h>

#include <QCommandLineParser>
#include <QFile>

const char kUsage[] =
    "usage: vardok-viewer [--watch] [FILE]\n"
    "       vardok-viewer --screenshot OUT.png [FILE]\n"
    "       vardok-viewer -h | --help | --version\n"
    "\n"
    "Shows a Vardok geodata file (xx_yy_conv.dat) as lit 3D terrain in a window.\n"
    "\n"
    "  FILE                  the geodata file to open at start\n"
    "  --watch               read the open file again whenever it changes on disk\n"
    "  --screenshot OUT.png  write the view's first frame to OUT.png instead of opening the\n"
    "                        window; exit status 0 read without messages, 1 read with messages,\n"
    "                        2 FILE could not be read (the picture is then the start-up one),\n"
    "                        3 no picture\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n"
    "  --                    end of the options\n"
    "\n"
    "A display is needed; xvfb-run -a supplies one.\n";

namespace {

// The parser sees each byte as one Latin-1 character, so toLatin1() gives an argument's bytes back.
std::string Bytes(const QString& argument) {
  return argument.toLatin1().toStdString();
}

CommandLine Only(CommandLine::Action action, std::string error = {}) {
  CommandLine line;
  line.action = action;
  line.error = std::move(error);
  return line;
}

CommandLine UsageError(std::string error) {
  return Only(CommandLine::Action::UsageError, std::move(error));
}

bool EndsInPng(const std::string& name) {
  if (name.size() < 4) return false;
  return QByteArray::fromStdString(name.substr(name.size() - 4)).toLower() == ".png";
}

// Empty when the picture may be written to `out`.
std::string OutputError(const std::string& out, const std::optional<std::string>& file) {
  if (!EndsInPng(out)) return "OUT.png must end in .png: " + out;
  // The picture is written through Qt, which takes names as text: one that does not survive the
  // round trip would be written under another name.
  if (QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(out))).toStdString() != out)
    return "OUT.png must be a name in the system's encoding: " + out;
  struct stat outInfo {};
  if (::stat(out.c_str(), &outInfo) != 0) return {};  // not there yet; writing says why it fails
  if (!S_ISREG(outInfo.st_mode)) return "OUT.png is not a regular file: " + out;
  struct stat fileInfo {};
  if (file && ::stat(file->c_str(), &fileInfo) == 0 && fileInfo.st_dev == outInfo.st_dev &&
      fileInfo.st_ino == outInfo.st_ino) {
    return "OUT.png is FILE itself: " + out;
  }
  return {};
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLatin1(argv[i]);

  QCommandLineParser parser;
  const QCommandLineOption help({"h", "help"}, {});
  const QCommandLineOption version("version", {});
  const QCommandLineOption screenshot("screenshot", {}, "OUT.png");
  const QCommandLineOption watch("watch", {});
  parser.addOptions({help, version, screenshot, watch});
  if (!parser.parse(arguments)) return UsageError(Bytes(parser.errorText()));
  if (parser.isSet(help)) return Only(CommandLine::Action::Help);
  if (parser.isSet(version)) return Only(CommandLine::Action::Version);

  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) return UsageError("more than one FILE");
  CommandLine line;
  if (!positional.isEmpty()) line.file = Bytes(positional.front());
  line.watch = parser.isSet(watch);
  if (!parser.isSet(screenshot)) return line;
  if (line.watch) return UsageError("--watch needs the window, not --screenshot");
  if (parser.values(screenshot).size() > 1) return UsageError("--screenshot given more than once");
  line.action = CommandLine::Action::Screenshot;
  line.screenshotOut = Bytes(parser.value(screenshot));
  line.error = OutputError(line.screenshotOut, line.file);
  if (!line.error.empty()) line.action = CommandLine::Action::UsageError;
  return line;
}
