#!/usr/bin/python3
# Sends the window manager's close (WM_DELETE_WINDOW) to the largest mapped top-level window titled
# "Korvel" on $DISPLAY, as a window manager does when its close button is pressed; exits 1 without one.
import sys

from Xlib import X, display, protocol

d = display.Display()
root = d.screen().root
delete = d.intern_atom("WM_DELETE_WINDOW")
protocols = d.intern_atom("WM_PROTOCOLS")


def frames(w):
    for child in w.query_tree().children:
        yield child
        yield from frames(child)


best = None
for w in frames(root):
    try:
        if w.get_wm_name() != "Korvel" or w.get_attributes().map_state != X.IsViewable:
            continue
        g = w.get_geometry()
    except Exception:
        continue
    if best is None or g.width * g.height > best[0]:
        best = (g.width * g.height, w)
if best is None:
    sys.exit(1)
event = protocol.event.ClientMessage(window=best[1], client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
best[1].send_event(event, event_mask=X.NoEventMask)
# A round trip, not a flush: the library's flush may return with the request still unsent when the socket is
# not writable at once, and the script's exit then drops it; the window never heard of the close.
d.sync()
