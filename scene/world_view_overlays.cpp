// The world view's overlays drawn over the frame in pixels: a measurement's line, the go-to
// marker, and the scale bar with the axis arrows.

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <glm/ext/matrix_projection.hpp>

#include "scene/world_scale.h"
#include "scene/world_view.h"

// In the lower left corner: a bar of a round length at the pivot's distance, and beside it
// arrows along which world x and world y grow on the screen.
void WorldView::DrawScale() {
  constexpr double kMostPixels = 150, kArrow = 22;
  const glm::dvec3 pivot = TruePivot();
  const ScaleBar bar = ChooseScaleBar(PixelsPerUnitAt(frame_, pivot), kMostPixels);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  const double bottom = height() - 10, left = 10;
  const auto outlined = [&](const QPainterPath& path) {
    painter.strokePath(path, QPen(QColor(24, 24, 24), 4));
    painter.strokePath(path, QPen(Qt::white, 2));
  };
  QPainterPath ruler;
  ruler.moveTo(left, bottom - 5);
  ruler.lineTo(left, bottom);
  ruler.lineTo(left + bar.pixels, bottom);
  ruler.lineTo(left + bar.pixels, bottom - 5);
  outlined(ruler);
  painter.setPen(Qt::white);
  painter.drawText(QPointF(left + 4, bottom - 8), QString::fromStdString(bar.label));

  // World y grows against the scene's y.
  // Room all round for an arrow and its name, whichever way it points.
  const QPointF origin(left + std::max(bar.pixels, 60.0) + 20 + kArrow, bottom - kArrow - 14);
  for (const auto& [along, name] :
       {std::pair{glm::dvec3(1, 0, 0), "x"}, std::pair{glm::dvec3(0, -1, 0), "y"}}) {
    const std::optional<glm::dvec2> direction = ScreenDirection(frame_, pivot, along);
    if (!direction) continue;
    const QPointF tip = origin + QPointF(direction->x, direction->y) * kArrow;
    const QPointF back = QPointF(direction->x, direction->y) * 6;
    const QPointF side = QPointF(-direction->y, direction->x) * 4;
    QPainterPath arrow;
    arrow.moveTo(origin);
    arrow.lineTo(tip);
    arrow.moveTo(tip - back + side);
    arrow.lineTo(tip);
    arrow.lineTo(tip - back - side);
    outlined(arrow);
    painter.setPen(Qt::white);
    painter.drawText(tip + QPointF(direction->x, direction->y) * 8 - QPointF(3, -4), name);
  }
}

// A yellow ring with a dot, over the marked point, unless it lies behind the camera.
void WorldView::DrawMarker() {
  if (!marker_) return;
  const glm::dvec3 at = glm::project(glm::dvec3(*marker_), frame_.modelView, frame_.projection,
                                     glm::dvec4(frame_.viewport));
  if (at.z < 0 || at.z > 1) return;
  const QPointF centre(at.x, frame_.viewport[3] - at.y);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(24, 24, 24), 4));
  painter.drawEllipse(centre, 7, 7);
  painter.setPen(QPen(QColor(255, 220, 0), 2));
  painter.drawEllipse(centre, 7, 7);
  painter.setBrush(QColor(255, 220, 0));
  painter.drawEllipse(centre, 2, 2);
}

// The measurement's line, outlined, its ends named A and B; nothing of it behind the camera.
void WorldView::DrawMeasure() {
  if (measure_.empty()) return;
  QPainterPath line;
  std::vector<QPointF> ends;
  for (const glm::vec3& point : measure_) {
    const glm::dvec3 at = glm::project(glm::dvec3(point), frame_.modelView, frame_.projection,
                                       glm::dvec4(frame_.viewport));
    if (at.z < 0 || at.z > 1) return;
    const QPointF pixel(at.x, frame_.viewport[3] - at.y);
    if (line.elementCount() == 0) {
      line.moveTo(pixel);
    } else {
      line.lineTo(pixel);
    }
    if (&point == &measure_.front() || &point == &measure_.back()) ends.push_back(pixel);
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.strokePath(line, QPen(QColor(24, 24, 24), 5));
  painter.strokePath(line, QPen(QColor(255, 120, 0), 3));
  QFont font = painter.font();
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  for (std::size_t k = 0; k < ends.size() && k < 2; ++k) {
    const QRectF box(ends[k] + QPointF(6, -18), QSizeF(14, 14));
    painter.fillRect(box, QColor(24, 24, 24));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, k == 0 ? "A" : "B");
  }
}

// In the upper right corner while heights are drawn higher than they are.
void WorldView::DrawExaggeration() {
  if (exaggeration_ == 1) return;
  QPainter painter(this);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  const QString text = QString::fromUtf8("height \u00D7 %1").arg(exaggeration_);
  const QRect place = painter.fontMetrics().boundingRect(text).adjusted(-4, -2, 4, 2);
  painter.translate(width() - 10 - place.right(), 10 - place.top());
  painter.fillRect(place, QColor(24, 24, 24, 160));
  painter.setPen(Qt::white);
  painter.drawText(0, 0, text);
}
