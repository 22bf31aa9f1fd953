// Buffer objects (OpenGL 1.5) and glUseProgram are called directly; libGL exports them.
#define GL_GLEXT_PROTOTYPES

#include "scene/world_view.h"

#include <array>
#include <optional>
#include <vector>

#include <GL/gl.h>
#include <QPainter>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "scene/world_labels.h"

namespace {

constexpr GLfloat kBorderGrey[] = {0.376f, 0.376f, 0.376f};
constexpr GLfloat kRed[] = {0.9f, 0, 0};

// The square's corners at height 0 in the world frame, counter-clockwise from above.
std::array<glm::dvec3, 4> Corners(const WorldSquare& s) {
  const double h = s.halfSide;
  return {s.offset + glm::dvec3(-h, -h, 0), s.offset + glm::dvec3(h, -h, 0),
          s.offset + glm::dvec3(h, h, 0), s.offset + glm::dvec3(-h, h, 0)};
}

}  // namespace

// Broken files as red squares at height 0, behind what stands higher.
void WorldView::DrawBroken() const {
  glColor3fv(kRed);
  glBegin(GL_QUADS);
  for (const auto& [key, shown] : squares_) {
    const WorldSquare& s = shown.square;
    if (s.mark != WorldSquare::Mark::Broken) continue;
    for (const glm::dvec3& corner : Corners(s))
      glVertex3dv(glm::value_ptr(corner));
  }
  glEnd();
}

// Every border as thin lines laid over the ground drawn along it, hidden by the terrain in front:
// red for a file read with messages, grey otherwise. Drawn in each depth range, a little above
// the ground so that the ground it lies on does not hide it, from client arrays (immediate mode
// would leave megabytes in the driver's vertex store).
void WorldView::DrawBorders() const {
  constexpr float kLift = 20;
  const bool normals = glIsEnabled(GL_NORMAL_ARRAY), colours = glIsEnabled(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glLineWidth(1);
  std::vector<glm::vec3> loop;
  for (const bool red : {false, true}) {
    glColor3fv(red ? kRed : kBorderGrey);
    for (const auto& [key, shown] : squares_) {
      const WorldSquare& s = shown.square;
      if ((s.mark == WorldSquare::Mark::Messages) != red) continue;
      const std::array<glm::dvec3, 4> corners = Corners(s);
      const int points = s.borderHeights.empty() ? 2 : WorldSquare::kBorderPoints;
      // Every point of a near square's sides, every 16th of a far one's, as its ground is drawn.
      const int stride =
          s.borderHeights.empty() || levels_.empty() ? 1 : levels_[LevelFor(shown)].stride;
      loop.clear();
      for (std::size_t side = 0; side < corners.size(); ++side) {
        const glm::dvec3 &from = corners[side], &to = corners[(side + 1) % corners.size()];
        // Each side's points but its last, which the next side starts at.
        for (int k = 0; k + 1 < points; k += stride) {
          glm::vec3 at(from + (to - from) * (double(k) / (points - 1)));
          if (!s.borderHeights.empty())
            at.z = s.borderHeights[side * WorldSquare::kBorderPoints + std::size_t(k)] + kLift;
          loop.push_back(at);
        }
      }
      glVertexPointer(3, GL_FLOAT, 0, loop.data());
      glDrawArrays(GL_LINE_LOOP, 0, static_cast<GLsizei>(loop.size()));
    }
  }
  if (normals) glEnableClientState(GL_NORMAL_ARRAY);
  if (colours) glEnableClientState(GL_COLOR_ARRAY);
}

// Each label at the ground's height at its square's centre, where the square shows at least twice
// the label's width and no ground stands between it and the camera; of labels that would
// overlap, the nearer.
void WorldView::DrawLabels() {
  QPainter painter(this);
  QFont font = painter.font();
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  std::vector<QString> texts;
  std::vector<QRect> rects;
  std::vector<LabelBox> boxes;
  for (const auto& [key, shown] : squares_) {
    const WorldSquare& s = shown.square;
    if (s.label.empty()) continue;
    const QString text = QString::fromStdString(s.label);
    QRect box = metrics.boundingRect(text).adjusted(-2, -1, 2, 1);
    const std::optional<glm::dvec2> at =
        LabelPlace(frame_, s.offset.x - s.halfSide, s.offset.y - s.halfSide,
                   s.offset.x + s.halfSide, s.offset.y + s.halfSide, s.centreZ, 2 * box.width());
    const glm::dvec3 centre(s.offset.x, s.offset.y, s.centreZ);
    if (!at || (groundBetween_ && groundBetween_(frame_.cameraPosition, centre))) continue;
    box.moveCenter(QPoint(static_cast<int>(at->x), static_cast<int>(at->y)));
    texts.push_back(text);
    rects.push_back(box);
    boxes.push_back({{box.left(), box.top()},
                     {box.right() + 1.0, box.bottom() + 1.0},
                     DrawnDistance(centre, centre)});
  }
  const std::vector<bool> drawn = LabelsWithoutOverlap(boxes);
  labelsDrawn_.clear();
  for (std::size_t k = 0; k < rects.size(); ++k) {
    if (!drawn[k]) continue;
    labelsDrawn_.push_back({texts[k].toStdString(), rects[k]});
    painter.fillRect(rects[k], QColor(24, 24, 24));
    painter.setPen(Qt::white);
    painter.drawText(rects[k], Qt::AlignCenter, texts[k]);
  }
}
