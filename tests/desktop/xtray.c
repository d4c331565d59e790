/* A stand-in XEmbed system tray on the test display: owns the tray selection,
 * prints "ready", then "docked WINDOW" for each icon that asks to dock and
 * "gone WINDOW" when that icon's window is destroyed. It never embeds. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>

#define SYSTEM_TRAY_REQUEST_DOCK 0

int main(void) {
  Display *dpy = XOpenDisplay(NULL);
  if (dpy == NULL) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(dpy);
  const Window root = RootWindow(dpy, screen);
  char selection_name[32];
  snprintf(selection_name, sizeof selection_name, "_NET_SYSTEM_TRAY_S%d", screen);
  const Atom selection = XInternAtom(dpy, selection_name, False);
  const Atom opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom manager = XInternAtom(dpy, "MANAGER", False);

  const Window tray = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, selection, tray, CurrentTime);
  if (XGetSelectionOwner(dpy, selection) != tray) {
    fprintf(stderr, "another tray owns the selection\n");
    return 1;
  }
  XEvent announce = {0};
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = manager;
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = (long)selection;
  announce.xclient.data.l[2] = (long)tray;
  XSendEvent(dpy, root, False, StructureNotifyMask, &announce);
  XSync(dpy, False);
  printf("ready\n");
  fflush(stdout);

  for (;;) {
    XEvent event;
    XNextEvent(dpy, &event);
    if (event.type == ClientMessage && event.xclient.message_type == opcode &&
        event.xclient.data.l[1] == SYSTEM_TRAY_REQUEST_DOCK) {
      const Window icon = (Window)event.xclient.data.l[2];
      XSelectInput(dpy, icon, StructureNotifyMask);
      printf("docked 0x%lx\n", icon);
      fflush(stdout);
    } else if (event.type == DestroyNotify) {
      printf("gone 0x%lx\n", event.xdestroywindow.window);
      fflush(stdout);
    }
  }
}
