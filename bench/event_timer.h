#pragma once
// An application that times the events it delivers while asked to: paints (and the update
// requests that repaint and compose the window) apart from the rest, and a paint's time not
// counted in the event that caused it, so that the longest event is the longest the window stopped
// answering for a reason other than drawing.

#include <QApplication>
#include <QEvent>
#include <QMetaEnum>
#include <algorithm>
#include <chrono>
#include <vector>

class TimedApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  struct Longest {
    double eventMs = 0;
    QEvent::Type eventType = QEvent::None;
    double paintMs = 0;
    const char* EventName() const {
      return QMetaEnum::fromType<QEvent::Type>().valueToKey(eventType);
    }
  };

  // Called outside any event: from the code that runs the event loop.
  void StartTiming() {
    timing_ = true;
    longest_ = {};
  }
  Longest StopTiming() {
    timing_ = false;
    return longest_;
  }

  bool notify(QObject* receiver, QEvent* event) override {
    if (!timing_) return QApplication::notify(receiver, event);
    const QEvent::Type type = event->type();  // the event may be gone once delivered
    paintsWithin_.push_back(0);
    const auto start = std::chrono::steady_clock::now();
    const bool result = QApplication::notify(receiver, event);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double paints = paintsWithin_.back();
    paintsWithin_.pop_back();
    // An update request exists to repaint and compose the window: drawing too.
    const bool paint = type == QEvent::Paint || type == QEvent::UpdateRequest;
    if (paint) {
      longest_.paintMs = std::max(longest_.paintMs, ms);
    } else if (ms - paints > longest_.eventMs) {
      longest_.eventMs = ms - paints;
      longest_.eventType = type;
    }
    if (!paintsWithin_.empty()) paintsWithin_.back() += paint ? ms : paints;
    return result;
  }

 private:
  bool timing_ = false;
  Longest longest_;
  std::vector<double> paintsWithin_;  // per event being delivered, the paints delivered within
};
