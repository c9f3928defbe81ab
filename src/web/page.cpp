// The page: the screen as an image, scaled to the window keeping its aspect,
// by whole multiples where they fill it (each screen pixel a square of window
// pixels) and smoothly below 1:1, where dropping rows would turn one digit
// into another; the machine's name and
// whether the line to the controller is lost above it. The script listens to
// /events and loads each new picture; without scripts the page shows the
// picture of the moment it was loaded.
#include "web/page.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr char kPageHead[] =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>%s - m74clcd</title>\n"
    "<link rel=\"stylesheet\" href=\"/page.css\">\n"
    "<script src=\"/page.js\" defer></script></head>\n"
    "<body><header><span id=\"host\">%s</span>"
    "<span id=\"state\" aria-live=\"polite\"></span>"
    "<span id=\"link\" class=\"ok\">connecting</span></header>\n"
    "<main><img id=\"screen\" src=\"/screen.png\" width=\"640\" height=\"480\" "
    "alt=\"the display of %s\"></main>\n</body></html>\n";

constexpr size_t kEscapedMax = kHostNameMax * 6;   // "&quot;" at worst

void Escape(const char* s, char* out, size_t cap) {
  size_t n = 0;
  for (; *s && n + 7 < cap; ++s) {
    const char* e = nullptr;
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
  out[n] = '\0';
}
}  // namespace

size_t ComposePage(const char* host, char* out, size_t cap) {
  char name[kEscapedMax + 8];
  Escape(host, name, sizeof name);
  int n = std::snprintf(out, cap, kPageHead, name, name, name);
  return n > 0 && static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : 0;
}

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
    "#screen { display: block; image-rendering: pixelated; }\n"
    "#screen.smooth { image-rendering: auto; }\n";

const char kPageScript[] =
    "'use strict';\n"
    "(function () {\n"
    "  const W = 640, H = 480;\n"
    "  let img = document.getElementById('screen');\n"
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
    "    img.classList.toggle('smooth', s < 1);\n"
    "    img.style.width = (W * s / dpr) + 'px';\n"
    "    img.style.height = (H * s / dpr) + 'px';\n"
    "  }\n"
    "  window.addEventListener('resize', fit);\n"
    "  fit();\n"
    "  // One picture loading at a time; the newest announced comes next.\n"
    "  let loading = false, wanted = null, viewer = 0;\n"
    "  // \"live\" only while the pictures told of arrive: since when one told of\n"
    "  // waits (0: none), and when the last one came.\n"
    "  let waiting = 0, arrived = performance.now(), lost = false, reachable = null;\n"
    "  function load(n) {\n"
    "    if (loading) { wanted = n; return; }\n"
    "    loading = true;\n"
    "    const next = new Image();\n"
    "    next.onload = next.onerror = function () {\n"
    "      if (next.naturalWidth) {\n"
    "        // The loaded picture takes the place of the shown one: fetched once.\n"
    "        next.id = img.id; next.alt = img.alt; next.className = img.className;\n"
    "        next.style.cssText = img.style.cssText; next.dataset.picture = n;\n"
    "        img.replaceWith(next); img = next;\n"
    "        arrived = performance.now();\n"
    "        waiting = wanted === null ? 0 : arrived;\n"
    "        label();\n"
    "      }\n"
    "      loading = false;\n"
    "      if (wanted !== null) { const w = wanted; wanted = null; load(w); }\n"
    "    };\n"
    "    next.src = '/screen.png?n=' + n + '&v=' + viewer;\n"
    "  }\n"
    "  function show(text, bad) {\n"
    "    if (link.textContent !== text) link.textContent = text;\n"
    "    link.className = bad ? 'lost' : 'ok';\n"
    "  }\n"
    "  const STALE_MS = 3000;\n"
    "  function label() {\n"
    "    const now = performance.now();\n"
    "    if (reachable === null) show('connecting', false);\n"
    "    else if (!reachable) show('view not reachable', true);\n"
    "    else if (lost) show('link lost', true);\n"
    "    else if (waiting && now - waiting > STALE_MS)\n"
    "      show('no pictures for ' + Math.round((now - arrived) / 1000) + ' s', true);\n"
    "    else show('live', false);\n"
    "  }\n"
    "  setInterval(label, 1000);\n"
    "  // The browser takes a dropped stream up again by itself; one refused\n"
    "  // (all places taken) is asked for again a little later.\n"
    "  function listen() {\n"
    "    const events = new EventSource('/events');\n"
    "    // The stream's ticket, named with each picture fetched: a stream whose\n"
    "    // pictures are not fetched is closed.\n"
    "    events.addEventListener('viewer', function (e) { viewer = e.data; });\n"
    "    events.addEventListener('picture', function (e) {\n"
    "      if (!waiting) waiting = performance.now();\n"
    "      load(e.data);\n"
    "    });\n"
    "    events.addEventListener('state', function (e) {\n"
    "      const st = JSON.parse(e.data);\n"
    "      lost = st.link === 'lost';\n"
    "      // What the screen shows, for a reader: its name and its message.\n"
    "      state.textContent = st.screen + (st.message ? ' \\u2014 ' + st.message.text : '');\n"
    "      reachable = true;\n"
    "      document.body.dataset.link = st.link;\n"
    "      label();\n"
    "    });\n"
    "    events.onopen = function () { reachable = true; label(); };\n"
    "    events.onerror = function () {\n"
    "      reachable = false;\n"
    "      label();\n"
    "      if (events.readyState === EventSource.CLOSED) setTimeout(listen, 5000);\n"
    "    };\n"
    "  }\n"
    "  listen();\n"
    "})();\n";
