// The page: the screen on a canvas, scaled to the window keeping its aspect,
// by whole multiples where they fill it (each screen pixel a square of window
// pixels) and smoothly below 1:1, where dropping rows would turn one digit
// into another; the machine's name, the screen's name and message, and
// whether the line to the controller is lost above it. The script listens to
// /events, which starts with the whole picture and then carries the
// rectangles that change, and paints them. The tabs of one browser share one
// stream: the tab holding a Web Lock listens and passes what comes on to the
// others on a BroadcastChannel (a browser allows a host six connections, so
// one stream a tab would leave a seventh tab none). Without scripts the page
// shows the picture of the moment it was loaded.
#include "web/page.h"

#include <cstdio>
#include <cstring>

namespace {
// Builds the HTML document the view serves and holds, as constants, the style sheet and the script
// it links to. ComposePage escapes the machine's name and prints it into this template; WebStart
// does so once and the stored result answers every request for "/", while style and script go out
// byte for byte. The three texts are tied by names: the script looks elements up by id and sets
// classes the style sheet defines, so a renamed id or class must change in each of them. This text
// is a printf format: a literal percent sign must be doubled here, and its %s must match
// ComposePage's arguments in number.
constexpr char kPageHead[] =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>%s - m74clcd</title>\n"
    "<link rel=\"stylesheet\" href=\"/page.css\">\n"
    "<script src=\"/page.js\" defer></script></head>\n"
    "<body><header><span id=\"host\">%s</span>"
    "<span id=\"state\" aria-live=\"polite\"></span>"
    "<span id=\"link\" class=\"ok\">connecting</span></header>\n"
    "<main><canvas id=\"screen\" width=\"640\" height=\"480\" role=\"img\" "
    "aria-label=\"the display of %s\">"
    "<noscript><img src=\"/screen.png\" width=\"640\" height=\"480\" alt=\"the display of %s\">"
    "</noscript>"
    "</canvas></main>\n</body></html>\n";

// A name of 256 double quotes grows to 1536 bytes. An entity longer than six characters in Escape
// would need this factor raised, and the 7 in its loop test with it.
constexpr size_t kEscapedMax = kHostNameMax * 6;   // "&quot;" at worst

// Replaces the five characters that have a meaning in HTML text or in a quoted attribute, as the
// name is put into both. It goes over the input once and never rereads its output, so the
// ampersand of an entity is not escaped again: a<b&c becomes a&lt;b&amp;c. What does not fit is
// dropped from the end without telling the caller. `cap` must be at least 1, for the terminator.
void Escape(const char* s, char* out, size_t cap) {
  size_t n = 0;
  // Tested before each byte, for the worst case: six characters of an entity and the terminator.
  // With a `cap` of 1544 the last of 256 quotes starts at n = 1530, and 1537 < 1544 lets it in.
  // The loop stops only between two input bytes, so an entity is never cut in half; a `cap` under
  // 8 gives an empty string.
  for (; *s && n + 7 < cap; ++s) {
    const char* e = nullptr;
    // Bytes of 0x80 and above fall to the default, so a name in UTF-8 passes unchanged, as the
    // page declares that charset.
    switch (*s) {
      case '&': e = "&amp;"; break;
      case '<': e = "&lt;"; break;
      case '>': e = "&gt;"; break;
      case '"': e = "&quot;"; break;
      case '\'': e = "&#39;"; break;
      default: break;
    }
    if (e) {
      std::memcpy(out + n, e, std::strlen(e));
      n += std::strlen(e);
    } else {
      out[n++] = *s;
    }
  }
  // Always inside the buffer: a round starts only while n is at most cap - 8 and adds at most 6,
  // so n ends at cap - 2 or less. The copies above leave the terminator out, so this is the only
  // one written.
  out[n] = '\0';
}
}  // namespace

// Escapes first and formats afterwards, so that nothing in `host` can close an attribute or open a
// tag. The name is an argument and not part of the format, so a percent sign in it is printed as
// it is. When the result is 0, `out` may still hold the beginning of a page; callers must go by
// the length.
size_t ComposePage(const char* host, char* out, size_t cap) {
  // The spare bytes are for more than the terminator: with only 1537 the loop test in Escape would
  // refuse the last of 256 quotes (1530 + 7 is not below 1537) and the name would lose it.
  char name[kEscapedMax + 8];
  Escape(host, name, sizeof name);
  // In order: the title, the header, the canvas's label for screen readers, and the text for the
  // picture shown without scripts.
  int n = std::snprintf(out, cap, kPageHead, name, name, name, name);
  // snprintf returns the length the whole page would have, without the terminator, or a negative
  // number on an error. Hence the strict comparison: with a `cap` of 4096 a page of 4095 fits,
  // while 4096 means its last character was cut. Four names of 1536 bytes are 6144, over kPageMax,
  // so a name full of escaped characters can end here with 0.
  return n > 0 && static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : 0;
}

// Sent as it stands, so percent signs are single here, unlike in the template. `main` may shrink
// below the size of its canvas (min-height 0, overflow hidden): the script measures `main` to
// choose the canvas's size, and a canvas that held it open would keep the picture from shrinking
// with the window. The script sets the classes ok, lost and smooth.
const char kPageStyle[] =
    "html, body { margin: 0; height: 100%; background: #000; color: #ddd;"
    " font: 16px sans-serif; }\n"
    "body { display: flex; flex-direction: column; }\n"
    "header { display: flex; justify-content: space-between; align-items: center;"
    " padding: 4px 10px; background: #222; min-height: 28px; }\n"
    "#host { font-weight: bold; }\n"
    "#state { flex: 1; padding: 0 12px; color: #bbb; }\n"
    "#link { padding: 2px 10px; border-radius: 4px; }\n"
    "#link.ok { color: #8c8; }\n"
    "#link.lost { background: #c00; color: #fff; font-weight: bold; font-size: 20px; }\n"
    "main { flex: 1; display: flex; align-items: center; justify-content: center;"
    " overflow: hidden; min-height: 0; }\n"
    "#screen { display: block; image-rendering: pixelated; background: #000; }\n"
    "#screen.smooth { image-rendering: auto; }\n";

// Served from its own path because the server's content policy refuses inline scripts. In fit(),
// room for 2.2:1 gives 2 (2 >= 1.87), while 1.8 stays 1.8 (1 < 1.53). STALE_MS must stay above the
// server's kKeepAliveMs, or a quiet stream would be shown as stale. Painting and passing on both
// go through `chain`; a failed decode is swallowed there, so later pictures still paint. A tab
// says hello after setting its message handler, so the leader's answer is not missed. lead()
// returns a promise that never settles: this holds the lock, and when the tab closes, a waiting
// tab's lead() runs and opens its own stream.
const char kPageScript[] =
    "'use strict';\n"
    "(function () {\n"
    "  const W = 640, H = 480;\n"
    "  const canvas = document.getElementById('screen');\n"
    "  const g = canvas.getContext('2d', {alpha: false});\n"
    "  const link = document.getElementById('link');\n"
    "  const state = document.getElementById('state');\n"
    "  const main = document.querySelector('main');\n"
    "  // In device pixels: below 1:1 scaled smoothly; above it the largest whole\n"
    "  // multiple that fits, square pixels, unless that would leave more than a\n"
    "  // share of the window unused (a phone at 1.8:1): then all of it, pixel\n"
    "  // blocks one or two wide, none dropped.\n"
    "  const SNAP = 0.85;\n"
    "  function fit() {\n"
    "    const r = main.getBoundingClientRect();\n"
    "    const dpr = window.devicePixelRatio || 1;\n"
    "    let s = Math.min(r.width * dpr / W, r.height * dpr / H);\n"
    "    if (s >= 1 && Math.floor(s) >= SNAP * s) s = Math.floor(s);\n"
    "    canvas.classList.toggle('smooth', s < 1);\n"
    "    canvas.style.width = (W * s / dpr) + 'px';\n"
    "    canvas.style.height = (H * s / dpr) + 'px';\n"
    "  }\n"
    "  window.addEventListener('resize', fit);\n"
    "  fit();\n"
    "  // \"live\" only while the stream's events arrive (a picture, or the\n"
    "  // server's word that nothing changed, every few seconds).\n"
    "  const STALE_MS = 6000;\n"
    "  let arrived = performance.now(), pictured = arrived, lost = false, reachable = null;\n"
    "  function show(text, bad) {\n"
    "    // Only what differs is written: the page's styles are worked out again\n"
    "    // after any change, and pictures come 20 times a second.\n"
    "    if (link.textContent !== text) link.textContent = text;\n"
    "    const kind = bad ? 'lost' : 'ok';\n"
    "    if (link.className !== kind) link.className = kind;\n"
    "  }\n"
    "  function label() {\n"
    "    const now = performance.now();\n"
    "    if (reachable === null) show('connecting', false);\n"
    "    else if (!reachable) show('view not reachable', true);\n"
    "    else if (now - arrived > STALE_MS)\n"
    "      show('no pictures for ' + Math.round((now - pictured) / 1000) + ' s', true);\n"
    "    else if (lost) show('link lost', true);\n"
    "    else show('live', false);\n"
    "  }\n"
    "  setInterval(label, 1000);\n"
    "  // Pictures are painted in the order they came; each rectangle is decoded\n"
    "  // as it arrives. Until a tab has the whole picture it paints nothing.\n"
    "  let chain = Promise.resolve(), whole = false, painted = 0;\n"
    "  function decode(text) {\n"
    "    const s = atob(text), bytes = new Uint8Array(s.length);\n"
    "    for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);\n"
    "    // Straight from the bytes where the browser can: a Blob goes through the\n"
    "    // browser's own process, for every rectangle.\n"
    "    if (window.ImageDecoder) {\n"
    "      const d = new ImageDecoder({data: bytes, type: 'image/png'});\n"
    "      return d.decode().then(r => { d.close(); return r.image; });\n"
    "    }\n"
    "    return createImageBitmap(new Blob([bytes], {type: 'image/png'}));\n"
    "  }\n"
    "  // data: the picture's number, then a line \"x y w h png\" a rectangle.\n"
    "  function picture(data, then) {\n"
    "    arrived = pictured = performance.now();\n"
    "    const lines = data.split('\\n'), n = lines[0];\n"
    "    const rects = lines.slice(1).map(l => l.split(' '));\n"
    "    const starts = rects.length && rects[0][0] === '0' && rects[0][1] === '0' &&\n"
    "        +rects[0][2] === W && +rects[0][3] === H;\n"
    "    const bitmaps = Promise.all(rects.map(r => decode(r[4])));\n"
    "    chain = chain.then(() => bitmaps).then(function (b) {\n"
    "      if (!whole && !starts) return;\n"
    "      whole = true;\n"
    "      b.forEach((m, i) => { g.drawImage(m, +rects[i][0], +rects[i][1]); m.close(); });\n"
    "      // The picture's number and the count painted, as properties of the\n"
    "      // canvas (an attribute would have the page's styles worked out again).\n"
    "      canvas.picture = n;\n"
    "      canvas.painted = ++painted;\n"
    "    }, function () {}).then(then);\n"
    "    if (link.textContent !== 'live') label();\n"
    "  }\n"
    "  function newState(data) {\n"
    "    arrived = performance.now();\n"
    "    const st = JSON.parse(data);\n"
    "    lost = st.link === 'lost';\n"
    "    // What the screen shows, for a reader: its name and its message.\n"
    "    state.textContent = st.screen + (st.message ? ' \\u2014 ' + st.message.text : '');\n"
    "    reachable = true;\n"
    "    document.body.dataset.link = st.link;\n"
    "    label();\n"
    "  }\n"
    "  function still() { arrived = performance.now(); reachable = true; label(); }\n"
    "  function reach(yes) { reachable = yes; label(); }\n"
    "  let channel = 'BroadcastChannel' in window ? new BroadcastChannel('m74clcd') : null;\n"
    "  // Whether another tab has said it is there: until then nothing is\n"
    "  // passed on (each message is a round trip through the browser).\n"
    "  let leading = false, latest = null, others = false;\n"
    "  function pass(m) { if (leading && others) channel.postMessage(m); }\n"
    "  // The stream, in the tab that leads. Its events go on to the other tabs\n"
    "  // in the order they are painted, so that a whole picture handed to a tab\n"
    "  // that has just come is followed by exactly what came after it.\n"
    "  function listen() {\n"
    "    const events = new EventSource('/events');\n"
    "    // The stream's ticket, named once: the view learns that it is read.\n"
    "    events.addEventListener('ticket', function (e) {\n"
    "      fetch('/reading?t=' + encodeURIComponent(e.data), {cache: 'no-store'}).catch(() => {});\n"
    "    });\n"
    "    events.addEventListener('picture', function (e) {\n"
    "      picture(e.data, () => pass({picture: e.data}));\n"
    "    });\n"
    "    events.addEventListener('state', function (e) {\n"
    "      latest = e.data;\n"
    "      newState(e.data);\n"
    "      chain = chain.then(() => pass({state: e.data}));\n"
    "    });\n"
    "    events.addEventListener('still', function () { still(); pass({still: 1}); });\n"
    "    events.onopen = function () { reach(true); pass({reach: true}); };\n"
    "    events.onerror = function () {\n"
    "      reach(false);\n"
    "      pass({reach: false});\n"
    "      // The browser takes a dropped stream up again by itself; one\n"
    "      // refused (all places taken) is asked for again a little later.\n"
    "      if (events.readyState === EventSource.CLOSED) setTimeout(listen, 1000);\n"
    "    };\n"
    "  }\n"
    "  function lead() {\n"
    "    leading = true;\n"
    "    channel.postMessage({leading: 1});   // the other tabs say they are there\n"
    "    listen();\n"
    "    return new Promise(function () {});   // held until the tab closes\n"
    "  }\n"
    "  if (channel && navigator.locks) {\n"
    "    channel.onmessage = function (e) {\n"
    "      const m = e.data;\n"
    "      if (leading) {\n"
    "        // A tab has come: it gets the picture as painted, then what follows.\n"
    "        if (m.hello) others = true;\n"
    "        if (m.hello) chain = chain.then(function () {\n"
    "          if (whole) channel.postMessage({whole: g.getImageData(0, 0, W, H),\n"
    "                                          number: canvas.picture, state: latest});\n"
    "        });\n"
    "        return;\n"
    "      }\n"
    "      if (m.leading) channel.postMessage({hello: 1});\n"
    "      else if (m.whole) {\n"
    "        arrived = pictured = performance.now();\n"
    "        chain = chain.then(function () {\n"
    "          g.putImageData(m.whole, 0, 0);\n"
    "          whole = true;\n"
    "          canvas.picture = m.number;\n"
    "          canvas.painted = ++painted;\n"
    "        });\n"
    "        if (m.state) newState(m.state);\n"
    "        reach(true);\n"
    "      } else if (m.picture) picture(m.picture, null);\n"
    "      else if (m.state) { latest = m.state; newState(m.state); }\n"
    "      else if (m.still) still();\n"
    "      else if ('reach' in m) reach(m.reach);\n"
    "    };\n"
    "    channel.postMessage({hello: 1});\n"
    "    navigator.locks.request('m74clcd-stream', lead);\n"
    "  } else {\n"
    "    leading = true;\n"
    "    channel = null;\n"
    "    listen();\n"
    "  }\n"
    "})();\n";
