/* Asks a top-level window, found by its title, to close as a window manager would: a
 * WM_DELETE_WINDOW client message. Exit status 0 when the message was sent. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

/* Searches depth first: a window is compared before its children, and the first exact,
   case-sensitive match ends the search. The result is 0 when no window in the tree has that name
   or when the tree cannot be queried. */
static Window FindByName(Display* display, Window root, const char* name) {
  Window parent, *children = NULL;
  unsigned int count = 0;
  char* windowName = NULL;
  if (XFetchName(display, root, &windowName) && windowName != NULL) {
    int same = strcmp(windowName, name) == 0;
    XFree(windowName);
    if (same) return root;
  }
  Window found = 0;
  /* Overwrites root with the screen's root window, so after this call root no longer names the
     window being searched. */
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      found = FindByName(display, children[i], name);
    }
    if (children != NULL) XFree(children);
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: close_window TITLE\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "close_window: no display\n");
    return 1;
  }
  Window target = FindByName(display, DefaultRootWindow(display), argv[1]);
  if (target == 0) {
    fprintf(stderr, "close_window: no window named %s\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  /* Format 32 makes Xlib read the data as longs, hence data.l below. */
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  /* With an empty event mask the message goes to the client that created the window, whatever
     events it selected. Success means it was sent, not that the window closed. */
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return 0;
}
