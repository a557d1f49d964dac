/* What the browser view and its page say to each other over the WebSocket
   (protocol name "vel", at /ws). Numbers are little-endian.

   The program to a page:
   - Frame (binary, first byte 'F'):
       u8  'F'
       u8  flags: 1 the whole picture (the page starts afresh from it),
                  2 the palette follows
       u32 seq    (frames count up from 1; a page applies a delta only to
                   the frame before it)
       u16 width, u16 height of the picture
       [48 bytes: colour index 0 to 15 as R, G, B]   when flags & 2
       u16 rectangles, then for each:
         u16 x, u16 y, u16 w, u16 h
         u32 n, then n bytes: zlib (RFC 1950) of h rows of (w + 1) / 2
             bytes, two pixels a byte, the left one in the high nibble
     A whole picture is one rectangle over all of it.
   - Console output (binary, first byte 'T'): the bytes that follow, as the
     program wrote them on its console, escape sequences and all.
   - Console afresh (binary, first byte 'R'): clear the console, then these
     bytes (the tail a new page, or one that fell behind, is given).
   - State (text, JSON):
       {"status": "vel: locator", the status line (the window's title)
        "cross": [[x, y], ...],   crosshairs to lay over the picture
        "overlay": null | {"path": [x0, y0, x1, y1, ...], "closed": false,
                           "circle": null | [x, y, r]},
        "downloads": [{"slot": 1, "name": "house.pdf"}, ...],
        "ended": false}           true once the program has ended
     Every field is present in every state message.

   A page to the program (text, at most VEL_PAGE_MESSAGE_MAX bytes each; at
   most VEL_PAGE_MESSAGE_RATE a second, VEL_PAGE_MESSAGE_BURST at once):
     m X Y         the pointer moved to picture pixel X, Y
     p B X Y M     button B (1 left, 2 middle, 3 right) pressed at X, Y
     k K M         a key: K 1 to 127 its character (8 Backspace, 9 Tab,
                   13 Return, 27 Escape, 127 Delete), or 256 left, 257
                   right, 258 up, 259 down, 272 to 281 F1 to F10
     l TEXT        a line typed in the page's console, TEXT to the end of the
                   message (no line end)
   M is the modifiers: 1 Shift, 2 Ctrl. Numbers are decimal, one space
   between fields. Anything else is malformed: the connection is closed. A
   move not yet read is replaced by the page's next move.

   HTTP: / (the page; with ?token= right it also sets the cookie vel_token),
   /page.js, /page.css, /xterm.js, /xterm.css, /download/SLOT, /ws. Each
   needs the token, as ?token=TOKEN or the cookie; without it, 403 and an
   empty body. The upgrade at /ws is refused too when its Origin is not
   http:// and the Host it was sent to, and when listening on loopback a Host
   that is not a loopback name (127.0.0.1, localhost, [::1]) is refused. */
#ifndef VEL_PAGE_PROTOCOL_H
#define VEL_PAGE_PROTOCOL_H

#define VEL_PAGE_MESSAGE_MAX 1024
#define VEL_PAGE_MESSAGE_RATE 200
#define VEL_PAGE_MESSAGE_BURST 400

enum {
  VEL_PAGE_KEY_LEFT = 256,
  VEL_PAGE_KEY_RIGHT = 257,
  VEL_PAGE_KEY_UP = 258,
  VEL_PAGE_KEY_DOWN = 259,
  VEL_PAGE_KEY_F1 = 272 /* to F10, 281 */
};

enum { VEL_PAGE_FRAME_WHOLE = 1, VEL_PAGE_FRAME_PALETTE = 2 };

#endif
