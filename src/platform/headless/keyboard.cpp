// Headless keyboard: scripted key events and the typed-key queue.
#include "platform/keyboard.h"

#include "platform/headless/headless.h"
#include "platform/headless/queue.h"

namespace {
constexpr int kTypedQueueSize = 32;   // the PC's queue holds 15 keys; ours a few more
int16_t typed[kTypedQueueSize];
int typed_head, typed_count;
KbdHook hook;
bool held[4];                          // F1..F4 as the window last saw them

struct KnownKey {
  uint8_t scancode;
  int16_t charcode, extcode;
};
constexpr KnownKey kKnownKeys[] = {
    {0x3B, 0, 59}, {0x3C, 0, 60}, {0x3D, 0, 61}, {0x3E, 0, 62}, {0x3F, 0, 63},
    {0x01, 27, 0}, {0x4B, 0, 75}, {0x4D, 0, 77},
};

void PushTyped(int16_t code) {
  if (typed_count == kTypedQueueSize) return;   // a full queue drops the key, as the PC's does
  typed[(typed_head + typed_count) % kTypedQueueSize] = code;
  ++typed_count;
}

void Deliver(uint8_t scancode, int16_t charcode, int16_t extcode) {
  uint8_t press = scancode & 0x7F;
  if (press >= 0x3B && press <= 0x3E) held[press - 0x3B] = !(scancode & 0x80);
  bool swallowed = hook && hook(scancode);
  if (swallowed || (scancode & 0x80) || charcode < 0) return;
  if (charcode == 0 && typed_count > kTypedQueueSize - 2) return;   // never half an extended key
  PushTyped(charcode);
  if (charcode == 0) PushTyped(extcode);
}
}  // namespace

KbdHook KbdSetHook(KbdHook h) {
  KbdHook old = hook;
  hook = h;
  return old;
}

bool KbdHit() { return typed_count > 0; }

int KbdRead() {
  if (typed_count == 0) return 0;
  int16_t code = typed[typed_head];
  typed_head = (typed_head + 1) % kTypedQueueSize;
  --typed_count;
  return code;
}

void HeadlessDeliverKey(const HeadlessEvent& e) { Deliver(e.value, e.charcode, e.extcode); }

void HeadlessDeliverFocusLost() {
  for (int k = 0; k < 4; ++k)
    if (held[k]) Deliver(static_cast<uint8_t>((0x3B + k) | 0x80), -1, 0);
}

void HeadlessKeyEvent(uint8_t scancode, int charcode, int extcode) {
  HeadlessPush({HeadlessEventKind::Key, scancode, static_cast<int16_t>(charcode),
                static_cast<int16_t>(extcode)});
}

void HeadlessPress(uint8_t scancode) {
  for (const KnownKey& k : kKnownKeys)
    if (k.scancode == scancode) return HeadlessKeyEvent(scancode, k.charcode, k.extcode);
  HeadlessKeyEvent(scancode, -1, 0);
}

void HeadlessRelease(uint8_t scancode) { HeadlessKeyEvent(scancode | 0x80, -1, 0); }

void HeadlessType(uint8_t ch) {
  HeadlessKeyEvent(0x39, ch, 0);   // the scan code does not matter to the typed-key queue
  HeadlessKeyEvent(0x39 | 0x80, -1, 0);
}

void HeadlessResetKeyboard() {
  typed_head = typed_count = 0;
  hook = nullptr;
  for (bool& h : held) h = false;
}
