#include "scene/gl_view.h"

#include <QOpenGLContext>
#include <QTimer>

bool GlView::StartGl() {
  if (context()->format().version() < qMakePair(1, 1)) {
    Fail("Need at least OpenGL version 1.1");
    return false;
  }
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    ReleaseGl();
    doneCurrent();
  });
  return true;
}

void GlView::Fail(const QString& message) {
  if (!error_.isEmpty()) return;
  error_ = message;
  emit renderingFailed(message);
}

void GlView::showEvent(QShowEvent* event) {
  QOpenGLWidget::showEvent(event);
  // The context is made while the show is handled; without one the widget never initialises.
  QTimer::singleShot(0, this, [this] {
    if (!isValid()) Fail("Failed to create RenderingContext.");
  });
}
