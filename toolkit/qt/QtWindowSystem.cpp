// What the window systems behind Qt need that Qt does not do: a new title on the screen at once,
// a window brought to the front where the compositor decides the focus.
#include <dlfcn.h>

#include <QBackingStore>
#include <QGuiApplication>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>

#include "toolkit/qt/QtBackend.h"

namespace qtbackend {

namespace {

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// Sends the requests that Qt's Wayland platform has queued in libwayland's buffer, which it
// otherwise sends only when its loop is about to wait. The library is the one that platform
// loaded (so the program itself needs no Wayland library); the display is Qt's.
void FlushWaylandRequests() {
  using Flush = int (*)(void*);
  static const Flush flush = [] {
    void* library = ::dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    return library != nullptr ? reinterpret_cast<Flush>(::dlsym(library, "wl_display_flush"))
                              : nullptr;
  }();
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  void* display = native != nullptr ? native->nativeResourceForIntegration("wl_display") : nullptr;
  if (flush != nullptr && display != nullptr) flush(display);
}

}  // namespace

void ShowTitleNow(QWidget& window) {
  // X11: the xcb platform writes the title property and flushes its connection within
  // setWindowTitle, and the window manager draws the title bar.
  if (!OnWayland() || !window.isVisible()) return;
  QWindow* handle = window.windowHandle();
  // Wayland: a compositor that decorates the window (KWin; sway draws none) draws the title
  // once it has the request. Where it does not (GNOME's Mutter), Qt draws the title bar itself,
  // inside the window's own surface, and only when it next hands the compositor a frame: its
  // frame margins are that title bar. Flushing the window's backing store hands one over at once,
  // with the title bar drawn anew over the client area as it was last painted (one pixel of it
  // marked as changed; nothing of it is painted again). (A repaint() of a pixel, tried on Qt 6.4,
  // left the old title bar on the screen until the loop ran.)
  if (handle != nullptr && handle->isExposed() && handle->frameMargins().top() > 0 &&
      window.backingStore() != nullptr)
    window.backingStore()->flush(QRegion(0, 0, 1, 1), handle);
  FlushWaylandRequests();
}

void BringToFront(QWidget& window) {
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  QWindow* handle = window.windowHandle();
  if (OnWayland() && handle != nullptr && handle->handle() != nullptr) {
    // A Wayland client may activate a window only with a token that the compositor grants for
    // fresh input; after the compositor itself moved the focus (the box minimised, Alt+Tab)
    // GNOME refuses it and only says that the program "is ready", and it never un-minimises a
    // window for it. A window mapped anew is given the focus: so the window's surface is taken
    // away and mapped again (the widget stays shown; Qt paints it again from the loop).
    handle->handle()->setVisible(false);
    handle->handle()->setVisible(true);
    return;
  }
  window.raise();
  window.activateWindow();
}

}  // namespace qtbackend
