// wm_close [TITLE]: asks the window whose title begins with TITLE (default
// "KORVITUS") to close, as a window manager's close button does: the
// WM_DELETE_WINDOW message of the window-manager protocol. For
// bench/frontend_exit.sh, under an X server without a window manager.
#include <X11/Xlib.h>
#include <cstdio>
#include <cstring>

namespace {

Window find(Display* d, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    bool match = !std::strncmp(name, title, std::strlen(title));
    XFree(name);
    if (match) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = find(d, kids[i], title);
  if (kids) XFree(kids);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const char* title = argc > 1 ? argv[1] : "KORVITUS";
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "wm_close: no X display\n");
    return 2;
  }
  Window w = find(d, DefaultRootWindow(d), title);
  if (!w) {
    std::fprintf(stderr, "wm_close: no window titled %s\n", title);
    XCloseDisplay(d);
    return 1;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return 0;
}
