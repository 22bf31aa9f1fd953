/*
 * Turns argv into one CommandLine in stages, and the first stage that fails returns a UsageError
 * line. Qt's parser splits the options, help and version leave early, then the combinations of
 * options are checked, and a launch that opens a window returns before a screenshot value is
 * looked at. For a screenshot the values follow: Fields cuts them at commas, Parse and Numbers
 * convert the pieces, and the results land in `shot` for a region picture or `worldPose` for a
 * world picture. The output name is tested last, because that test needs to know which files are
 * shown.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <variant>
#include <vector>

#include <QCommandLineParser>
#include <QFile>

#include "scene/world_projection.h"
#include "tools/output_check.h"
#include "world/catalogue.h"
#include "world/go_to.h"

// The limits in this text are typed by hand: 16 to 8192 repeats kSmallestSide and kLargestSide,
// and the list for K repeats the --exaggerate message. A limit changed in the code has to be
// changed here too.
const char kUsage[] =
    "usage: vardok-viewer [--watch] [FILE]\n"
    "       vardok-viewer --screenshot OUT.png [--size W,H] [--no-hud]\n"
    "                     [--orbit AZIMUTH,ELEVATION,DISTANCE | --walk X,Y,Z,HEADING,PITCH]\n"
    "                     [FILE]\n"
    "       vardok-viewer --world DIR [--screenshot OUT.png [--size W,H] [--goto X,Y]\n"
    "                     [--orbit AZIMUTH,ELEVATION[,DISTANCE]] [--exaggerate K]]\n"
    "       vardok-viewer -h | --help | --version\n"
    "\n"
    "Shows a Vardok geodata file (xx_yy_conv.dat) as lit 3D terrain in a window.\n"
    "\n"
    "  FILE                  the geodata file to open at start\n"
    "  --watch               read the open file again whenever it changes on disk\n"
    "  --world DIR           show every region file of DIR in the world window; with\n"
    "                        --screenshot, write its home frame once all are loaded and the\n"
    "                        chunks near the camera are in: exit status 0 every file ok and\n"
    "                        drawn, 1 some file not ok or not drawn (or the chunks took over\n"
    "                        30 s), 2 none readable, 3 no picture\n"
    "  --screenshot OUT.png  write the view's first frame to OUT.png instead of opening the\n"
    "                        window; exit status 0 read without messages, 1 read with messages,\n"
    "                        2 FILE could not be read (the picture is then the start-up one),\n"
    "                        3 no picture\n"
    "  --size W,H            the picture's width and height in pixels, 16 to 8192 (500,500)\n"
    "  --orbit AZIMUTH,ELEVATION,DISTANCE\n"
    "                        the orbit camera turned AZIMUTH degrees counter-clockwise (seen\n"
    "                        from above) from home, ELEVATION degrees above the horizon (held\n"
    "                        within about 88.57 of it), DISTANCE units from the region's centre\n"
    "                        (held to 100..75000); home is 0,30,30000. With --world the same\n"
    "                        from the point the camera turns about, ELEVATION from -90 to 90\n"
    "                        (90 straight down), DISTANCE home's when left out and held to 100\n"
    "                        to twice home's; home is 0,30\n"
    "  --goto X,Y            with --world: the camera turns about world X,Y (as the line under\n"
    "                        the view shows them) on the ground there, or about the centre of\n"
    "                        region xx_yy (--goto xx_yy), or the corner of its block I,J\n"
    "                        (--goto xx_yy,I,J); a point outside the world's box is a usage\n"
    "                        error; home is the world's centre\n"
    "  --exaggerate K        with --world: heights drawn K times as high, K one of 1, 2, 4, 8\n"
    "                        and 16 (1)\n"
    "  --walk X,Y,Z,HEADING,PITCH\n"
    "                        the walk camera at world X and Y and height Z (as its HUD shows\n"
    "                        them: Z above the lower of 0 and the file's lowest stored height,\n"
    "                        not the world height), turned HEADING degrees counter-clockwise\n"
    "                        from the start heading (towards smaller world y), PITCH degrees\n"
    "                        above the horizon (the start pose is -20)\n"
    "  --no-hud              leave the HUD text out\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n"
    "  --                    end of the options\n"
    "\n"
    "A display is needed; xvfb-run -a supplies one.\n"
    "\n"
    "Exit status:\n"
    "  0  the window was closed, or --help or --version; with --screenshot, FILE read\n"
    "     without messages (with --world, every file)\n"
    "  1  with --screenshot, FILE read with messages (with --world, some file not ok\n"
    "     or not drawn, or its chunks took over 30 s)\n"
    "  2  a usage error; with --screenshot, FILE could not be read (with --world, none\n"
    "     was readable)\n"
    "  3  no display that answers; with --screenshot, no picture\n";

namespace {

// Both ends are allowed: a side of 16 or 8192 passes, 15 or 8193 is refused.
constexpr int kSmallestSide = 16;  // pixels of the picture's width or height
constexpr int kLargestSide = 8192;

// The parser sees each byte as one Latin-1 character, so toLatin1() gives an argument's bytes back.
std::string Bytes(const QString& argument) {
  // A byte E9 (hex) came in as U+00E9 and leaves as E9 again, so a UTF-8 name passes through
  // unchanged although the parser never saw it as UTF-8.
  return argument.toLatin1().toStdString();
}

// Starts from a fresh CommandLine, so whatever was parsed before the return is dropped and
// showUsage keeps its default of true.
CommandLine Only(CommandLine::Action action, std::string error = {}) {
  CommandLine line;
  line.action = action;
  line.error = std::move(error);
  return line;
}

CommandLine UsageError(std::string error) {
  return Only(CommandLine::Action::UsageError, std::move(error));
}

// The line says what the value must be, so the usage does not follow it.
CommandLine BadValue(const std::string& rule, const std::string& value) {
  // The value is repeated as typed: 10,500 for --size gives "--size W,H must be two whole numbers
  // from 16 to 8192: 10,500".
  CommandLine line = UsageError(rule + ": " + value);
  line.showUsage = false;
  return line;
}

// Empty when the picture may be written to `out`, which must be none of the files shown.
std::string OutputError(const std::string& out, const std::vector<std::string>& inputs) {
  // A clash is reported in OutputClash's own words, before the encoding is looked at.
  if (const std::string clash = OutputClash("OUT.png", out, {".png"}, inputs); !clash.empty())
    return clash;
  // The picture is written through Qt, which takes names as text: one that does not survive the
  // round trip would be written under another name.
  if (QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(out))).toStdString() != out)
    return "OUT.png must be a name in the system's encoding: " + out;
  return {};
}

// The files a screenshot reads: FILE, or the geodata files of the world's folder.
std::vector<std::string> ShownFiles(const CommandLine& line) {
  // ParseCommandLine refuses FILE together with --world, so at most one of the two is set here.
  if (line.world) {
    std::error_code unlisted;  // the screenshot reports a folder it cannot list
    return ListGeodataFiles(*line.world, unlisted);
  }
  if (line.file) return {*line.file};
  return {};
}

// `text` split at its commas.
std::vector<std::string_view> Fields(std::string_view text) {
  // The pieces are views into the caller's text, which must outlive them. Empty pieces are kept so
  // that the count stays honest: "1,,2" gives three fields, the middle one empty.
  std::vector<std::string_view> fields;
  for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos;) {
    fields.push_back(text.substr(0, comma));
    text.remove_prefix(comma + 1);
  }
  // What follows the last comma is a field too, so the result has at least one entry: "5," gives
  // "5" and an empty field, which Parse then refuses.
  fields.push_back(text);
  return fields;
}

// The whole field as one number: no sign but '-', no spaces, nothing after it.
template <class Number>
bool Parse(std::string_view field, Number& value) {
  const char* end = field.data() + field.size();
  // from_chars ignores the locale, so the decimal point is '.' whatever the system uses. It stops
  // at the first character that does not fit: in "12px" `next` points at the p, not at `end`, and
  // the field is refused. An empty field or a number too large for the type sets `status`.
  const auto [next, status] = std::from_chars(field.data(), end, value);
  return status == std::errc() && next == end;
}

// Exactly `count` decimal numbers, each one that a single-precision value can hold.
std::optional<std::vector<double>> Numbers(const std::string& text, std::size_t count) {
  const std::vector<std::string_view> fields = Fields(text);
  if (fields.size() != count) return std::nullopt;
  std::vector<double> numbers;
  for (const std::string_view field : fields) {
    double value = 0;
    // from_chars also reads "inf" and "nan", hence the isfinite test. A value such as 1e39 fits a
    // double but exceeds the largest float, about 3.4e38, and is refused as well.
    if (!Parse(field, value) || !std::isfinite(value) ||
        std::abs(value) > std::numeric_limits<float>::max()) {
      return std::nullopt;
    }
    numbers.push_back(value);
  }
  return numbers;
}

std::optional<ScreenshotView::Size> PictureSize(const std::string& text) {
  const std::vector<std::string_view> fields = Fields(text);
  ScreenshotView::Size size{};
  // The count is tested first, since fields[1] exists only when there was a comma.
  if (fields.size() != 2 || !Parse(fields[0], size.width) || !Parse(fields[1], size.height))
    return std::nullopt;
  for (const int side : {size.width, size.height}) {
    if (side < kSmallestSide || side > kLargestSide) return std::nullopt;
  }
  return size;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  QStringList arguments;
  // argv[0] goes in as well: the parser takes the first entry for the program's name and skips it.
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLatin1(argv[i]);

  QCommandLineParser parser;
  // An option built with a value name takes a value, the others are plain switches. The
  // descriptions stay empty because --help prints kUsage, not Qt's own text.
  const QCommandLineOption help({"h", "help"}, {});
  const QCommandLineOption version("version", {});
  const QCommandLineOption screenshot("screenshot", {}, "OUT.png");
  const QCommandLineOption size("size", {}, "W,H");
  const QCommandLineOption orbit("orbit", {}, "AZIMUTH,ELEVATION,DISTANCE");
  const QCommandLineOption walk("walk", {}, "X,Y,Z,HEADING,PITCH");
  const QCommandLineOption noHud("no-hud", {});
  const QCommandLineOption watch("watch", {});
  const QCommandLineOption world("world", {}, "DIR");
  const QCommandLineOption goTo("goto", {}, "X,Y");
  const QCommandLineOption exaggerate("exaggerate", {}, "K");
  parser.addOptions(
      {help, version, screenshot, size, orbit, walk, noHud, watch, world, goTo, exaggerate});
  // parse() reports a failure to the caller, where process() would print it and end the program
  // itself. An unknown option or a missing value therefore wins even over --help.
  if (!parser.parse(arguments)) return UsageError(Bytes(parser.errorText()));
  if (parser.isSet(help)) return Only(CommandLine::Action::Help);
  if (parser.isSet(version)) return Only(CommandLine::Action::Version);

  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) return UsageError("more than one FILE");
  CommandLine line;
  if (!positional.isEmpty()) line.file = Bytes(positional.front());
  // These options shape a picture, so they are refused without --screenshot rather than ignored.
  // --goto alone is told about --screenshot first, and about --world only once that is given.
  for (const QCommandLineOption* option : {&size, &orbit, &walk, &noHud, &goTo, &exaggerate}) {
    if (parser.isSet(*option) && !parser.isSet(screenshot))
      return UsageError("--" + Bytes(option->names().front()) + " needs --screenshot");
  }
  line.watch = parser.isSet(watch);
  if (parser.isSet(world)) {
    // Repeats of --world are caught here because the later check for repeats is reached only with
    // --screenshot, while --world also opens a window.
    if (parser.values(world).size() > 1) return UsageError("--world given more than once");
    if (line.file) return UsageError("--world shows a folder, not FILE");
    for (const QCommandLineOption* option : {&watch, &walk, &noHud}) {
      if (parser.isSet(*option))
        return UsageError("--" + Bytes(option->names().front()) + " cannot be used with --world");
    }
    line.world = Bytes(parser.value(world));
  } else {
    // Both set only worldPose, which a picture of a single FILE does not use.
    for (const QCommandLineOption* option : {&goTo, &exaggerate}) {
      if (parser.isSet(*option))
        return UsageError("--" + Bytes(option->names().front()) + " needs --world");
    }
  }
  // A launch that opens the window ends here with the default action OpenWindow; the checks above
  // have already refused the options that would otherwise be dropped silently.
  if (!parser.isSet(screenshot)) return line;
  if (line.watch) return UsageError("--watch needs the window, not --screenshot");
  const QStringList given = parser.optionNames();  // with an option as often as it was given
  for (const QCommandLineOption* option :
       {&screenshot, &size, &orbit, &walk, &noHud, &goTo, &exaggerate}) {
    // optionNames() lists names as they were typed, so counting the first name is enough only
    // while these options have a single name; an alias would escape the count.
    if (given.count(option->names().front()) > 1)
      return UsageError("--" + Bytes(option->names().front()) + " given more than once");
  }
  if (parser.isSet(orbit) && parser.isSet(walk))
    return UsageError("--walk and --orbit cannot be used together");

  // Later value errors return a new line of their own, so a half-filled Screenshot line does not
  // reach the caller.
  line.action = CommandLine::Action::Screenshot;
  line.screenshotOut = Bytes(parser.value(screenshot));
  line.shot.hud = !parser.isSet(noHud);
  if (parser.isSet(size)) {
    const std::string value = Bytes(parser.value(size));
    line.shot.size = PictureSize(value);
    if (!line.shot.size)
      return BadValue("--size W,H must be two whole numbers from " + std::to_string(kSmallestSide) +
                          " to " + std::to_string(kLargestSide),
                      value);
  }
  if (parser.isSet(orbit) && line.world) {
    const std::string value = Bytes(parser.value(orbit));
    // The number of fields decides the form: "45,30" fails the first call by its count and passes
    // the second. "45,x,900" fails both, the second time by its count.
    std::optional<std::vector<double>> n = Numbers(value, 3);
    if (!n) n = Numbers(value, 2);
    // The size is tested before the third number is read, which does not exist in the short form.
    // Elevations of exactly -90 and 90 pass, and so does a distance of 0.
    if (!n || std::abs((*n)[1]) > 90 || (n->size() == 3 && (*n)[2] < 0)) {
      return BadValue(
          "--orbit AZIMUTH,ELEVATION[,DISTANCE] must be two or three numbers, ELEVATION from -90 "
          "to 90, DISTANCE not negative",
          value);
    }
    line.worldPose.azimuth = (*n)[0];
    line.worldPose.elevation = (*n)[1];
    // With two numbers the distance is left unset, which the usage text describes as home's
    // distance.
    if (n->size() == 3) line.worldPose.distance = (*n)[2];
  } else if (parser.isSet(orbit)) {
    const std::string value = Bytes(parser.value(orbit));
    const std::optional<std::vector<double>> n = Numbers(value, 3);
    // Unlike the world form, ELEVATION has no limit at this point: 0,120,5000 is accepted and
    // handed on as typed.
    if (!n || (*n)[2] < 0) {
      return BadValue(
          "--orbit AZIMUTH,ELEVATION,DISTANCE must be three numbers, DISTANCE not negative", value);
    }
    line.shot.orbit = OrbitPose{(*n)[0], (*n)[1], (*n)[2]};
  }
  if (parser.isSet(goTo)) {
    const std::string value = Bytes(parser.value(goTo));
    const std::variant<GoToPoint, std::string> point = ParseGoTo(value);
    if (const std::string* error = std::get_if<std::string>(&point))
      return BadValue("--goto: " + *error, value);
    // The error alternative has returned above, so this get cannot throw.
    const GoToPoint& at = std::get<GoToPoint>(point);
    line.worldPose.at = std::array<double, 2>{at.x, at.y};
  }
  if (parser.isSet(exaggerate)) {
    const std::string value = Bytes(parser.value(exaggerate));
    int k = 0;
    // K is read as an int, so "2.0" stops at the dot and is refused; "3" parses but is not in
    // kExaggerations. The message names the values by hand and must follow that list.
    if (!Parse(value, k) ||
        std::find(kExaggerations.begin(), kExaggerations.end(), k) == kExaggerations.end())
      return BadValue("--exaggerate K must be one of 1, 2, 4, 8 and 16", value);
    line.worldPose.exaggeration = k;
  }
  if (parser.isSet(walk)) {
    const std::string value = Bytes(parser.value(walk));
    const std::optional<std::vector<double>> n = Numbers(value, 5);
    // Only the count and the float range are checked; negative coordinates and angles pass.
    if (!n) return BadValue("--walk X,Y,Z,HEADING,PITCH must be five numbers", value);
    line.shot.walk = WalkPose{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4]};
  }
  // Comes after the value checks, so a bad value is reported without the world's folder being
  // listed.
  line.error = OutputError(line.screenshotOut, ShownFiles(line));
  // Changes the action in place, so showUsage is still true and the usage follows this error,
  // unlike the ones from BadValue.
  if (!line.error.empty()) line.action = CommandLine::Action::UsageError;
  return line;
}
