// What the headless Qt tests of the main window share: fake system services, the real
// application object on Qt's offscreen platform, and ways to reach the widgets and report boxes.
#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tests/support/FakeSystem.h"
#include "tests/toolkit/window/WindowDriver.h"
#include "toolkit/Application.h"
#include "toolkit/qt/QtBackend.h"
#include "ui/Unit1.h"

inline QWidget* WidgetOf(const TControl* control) {
  return static_cast<QWidget*>(control->Peer().NativeHandle());
}
inline QWidget* WindowOf(const TForm* form) {
  return static_cast<QWidget*>(form->Peer().NativeHandle());
}
inline QLabel* LabelOf(const TStaticText* label) { return qobject_cast<QLabel*>(WidgetOf(label)); }

// An image as the window tests' picture: rows of 0x00RRGGBB.
inline Picture PictureOfImage(const QImage& image) {
  Picture picture{image.width(), image.height(), {}};
  picture.pixels.reserve(static_cast<std::size_t>(image.width()) *
                         static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) picture.pixels.push_back(image.pixel(x, y) & 0xFFFFFFu);
  }
  return picture;
}

// One report box as the user saw it.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  int buttonCount = 0;
  bool okHasIcon = false;
  Qt::WindowFlags flags;
  // As assistive technology reads it.
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QString value;
  QAccessible::State state;
};

// Runs `action` while every 20 ms a watcher looks for an open report box (the active modal
// message box): for each look at one, `look(box, first)` runs (first: the box is new) and says
// whether to close it now with OK. The watcher rests while `look` runs, which may run the loop.
inline void WatchReportBoxes(const std::function<void()>& action,
                             const std::function<bool(QMessageBox& box, bool first)>& look) {
  const QMessageBox* current = nullptr;
  QTimer watcher;
  watcher.setInterval(20);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    watcher.stop();
    const bool first = box != current;
    current = box;
    if (look(*box, first)) box->button(QMessageBox::Ok)->click();
    watcher.start();
  });
  watcher.start();
  action();
}

// Watches for report boxes while `action` runs; each box is read and, after `whileOpen` has
// run inside it, closed with OK.
inline std::vector<SeenBox> BoxesDuring(
    const std::function<void()>& action, const std::function<void()>& whileOpen = [] {}) {
  std::vector<SeenBox> seen;
  WatchReportBoxes(action, [&](QMessageBox& box, bool /*first*/) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    seen.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                    static_cast<int>(box.buttons().size()),
                    !box.button(QMessageBox::Ok)->icon().isNull(), box.windowFlags(),
                    accessible->role(), accessible->text(QAccessible::Name),
                    accessible->text(QAccessible::Value), accessible->state()});
    whileOpen();
    return true;
  });
  return seen;
}

// The Qt window driver (QtWindowDriver.cpp) over the real application object, named as the tests'
// program, with Form1 on the services given: built as the program builds them (hidden, the timer
// running), both going with the driver. The loop is not run: tests run it in slices.
std::unique_ptr<WindowDriver> OpenForm1(FakeSystem& system, const Unit1Services& services);

// Runs the event loop for the time given.
inline void RunLoopFor(int milliseconds) { QTest::qWait(milliseconds); }

// The Qt tests' Form1 on the fakes, through the same driver as the tests shared by the backends.
class Form1Fixture : public ::testing::Test {
 protected:
  void SetUp() override { window = OpenForm1(system, system.Services()); }
  void TearDown() override { window.reset(); }
  // Builds the program anew, Form1 on these services.
  void Rebuild(const Unit1Services& services) {
    window.reset();
    window = OpenForm1(system, services);
  }

  FakeSystem system;
  std::unique_ptr<WindowDriver> window;
};
