#pragma once
// What the region view and the world view share as OpenGL widgets: a context that cannot draw
// is reported once (renderingFailed, ErrorText) and the view draws nothing after it, and the GL
// resources a view made go with its context.

#include <QOpenGLWidget>
#include <QString>

class GlView : public QOpenGLWidget {
  Q_OBJECT

 public:
  using QOpenGLWidget::QOpenGLWidget;

  // "Failed to create RenderingContext." or "Need at least OpenGL version 1.1", empty while
  // drawing works.
  const QString& ErrorText() const { return error_; }

 signals:
  void renderingFailed(const QString& message);

 protected:
  // For initializeGL: false when the context is too old to draw; otherwise ReleaseGl runs when
  // the context goes.
  bool StartGl();
  // A context to draw with, and no failure yet.
  bool CanDraw() const { return isValid() && error_.isEmpty(); }
  // Frees what the view made in its context, which is current.
  virtual void ReleaseGl() = 0;
  void showEvent(QShowEvent* event) override;

 private:
  void Fail(const QString& message);

  QString error_;
};
