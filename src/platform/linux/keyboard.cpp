// The keyboard of the window: SDL key events as the PC's set-1 scan codes for
// the hook, and the PC's typed-key queue for the keys the hook lets through.
#include "platform/keyboard.h"

#include <SDL.h>

#include "platform/linux/linux.h"

namespace {
// The PC's queue holds 15 keys; an extended key is one entry, read in two.
constexpr int kTypedQueueSize = 15;
constexpr int16_t kTypesText = -1;   // its character, if any, comes with the text event

struct TypedKey {
  int16_t charcode, extcode;
};
TypedKey typed[kTypedQueueSize];
int typed_head, typed_count;
int16_t pending_ext = -1;   // the extended code of the key whose 0 was read

KbdHook hook;
bool held[0x80];            // set-1 press codes delivered as pressed and not yet released
bool text_kept;             // the hook kept the last key: its text stays out of the queue

struct KeyCode {
  SDL_Scancode key;
  uint8_t set1;
  int16_t charcode;         // kTypesText, a character, or 0 for an extended key
  int16_t extcode;
};
// Set-1 codes; the PC's extended codes for the special keys.
constexpr KeyCode kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 27, 0},   {SDL_SCANCODE_BACKSPACE, 0x0E, 8, 0},
    {SDL_SCANCODE_TAB, 0x0F, 9, 0},       {SDL_SCANCODE_RETURN, 0x1C, 13, 0},
    {SDL_SCANCODE_KP_ENTER, 0x1C, 13, 0},
    {SDL_SCANCODE_F1, 0x3B, 0, 59},       {SDL_SCANCODE_F2, 0x3C, 0, 60},
    {SDL_SCANCODE_F3, 0x3D, 0, 61},       {SDL_SCANCODE_F4, 0x3E, 0, 62},
    {SDL_SCANCODE_F5, 0x3F, 0, 63},       {SDL_SCANCODE_F6, 0x40, 0, 64},
    {SDL_SCANCODE_F7, 0x41, 0, 65},       {SDL_SCANCODE_F8, 0x42, 0, 66},
    {SDL_SCANCODE_F9, 0x43, 0, 67},       {SDL_SCANCODE_F10, 0x44, 0, 68},
    {SDL_SCANCODE_F11, 0x57, 0, 133},     {SDL_SCANCODE_F12, 0x58, 0, 134},
    {SDL_SCANCODE_HOME, 0x47, 0, 71},     {SDL_SCANCODE_UP, 0x48, 0, 72},
    {SDL_SCANCODE_PAGEUP, 0x49, 0, 73},   {SDL_SCANCODE_LEFT, 0x4B, 0, 75},
    {SDL_SCANCODE_RIGHT, 0x4D, 0, 77},    {SDL_SCANCODE_END, 0x4F, 0, 79},
    {SDL_SCANCODE_DOWN, 0x50, 0, 80},     {SDL_SCANCODE_PAGEDOWN, 0x51, 0, 81},
    {SDL_SCANCODE_INSERT, 0x52, 0, 82},   {SDL_SCANCODE_DELETE, 0x53, 0, 83},
    {SDL_SCANCODE_LSHIFT, 0x2A, kTypesText, 0}, {SDL_SCANCODE_RSHIFT, 0x36, kTypesText, 0},
    {SDL_SCANCODE_LCTRL, 0x1D, kTypesText, 0},  {SDL_SCANCODE_RCTRL, 0x1D, kTypesText, 0},
    {SDL_SCANCODE_LALT, 0x38, kTypesText, 0},   {SDL_SCANCODE_RALT, 0x38, kTypesText, 0},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, kTypesText, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, kTypesText, 0},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, kTypesText, 0},
    {SDL_SCANCODE_1, 0x02, kTypesText, 0}, {SDL_SCANCODE_2, 0x03, kTypesText, 0},
    {SDL_SCANCODE_3, 0x04, kTypesText, 0}, {SDL_SCANCODE_4, 0x05, kTypesText, 0},
    {SDL_SCANCODE_5, 0x06, kTypesText, 0}, {SDL_SCANCODE_6, 0x07, kTypesText, 0},
    {SDL_SCANCODE_7, 0x08, kTypesText, 0}, {SDL_SCANCODE_8, 0x09, kTypesText, 0},
    {SDL_SCANCODE_9, 0x0A, kTypesText, 0}, {SDL_SCANCODE_0, 0x0B, kTypesText, 0},
    {SDL_SCANCODE_MINUS, 0x0C, kTypesText, 0}, {SDL_SCANCODE_EQUALS, 0x0D, kTypesText, 0},
    {SDL_SCANCODE_Q, 0x10, kTypesText, 0}, {SDL_SCANCODE_W, 0x11, kTypesText, 0},
    {SDL_SCANCODE_E, 0x12, kTypesText, 0}, {SDL_SCANCODE_R, 0x13, kTypesText, 0},
    {SDL_SCANCODE_T, 0x14, kTypesText, 0}, {SDL_SCANCODE_Y, 0x15, kTypesText, 0},
    {SDL_SCANCODE_U, 0x16, kTypesText, 0}, {SDL_SCANCODE_I, 0x17, kTypesText, 0},
    {SDL_SCANCODE_O, 0x18, kTypesText, 0}, {SDL_SCANCODE_P, 0x19, kTypesText, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, kTypesText, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, kTypesText, 0},
    {SDL_SCANCODE_A, 0x1E, kTypesText, 0}, {SDL_SCANCODE_S, 0x1F, kTypesText, 0},
    {SDL_SCANCODE_D, 0x20, kTypesText, 0}, {SDL_SCANCODE_F, 0x21, kTypesText, 0},
    {SDL_SCANCODE_G, 0x22, kTypesText, 0}, {SDL_SCANCODE_H, 0x23, kTypesText, 0},
    {SDL_SCANCODE_J, 0x24, kTypesText, 0}, {SDL_SCANCODE_K, 0x25, kTypesText, 0},
    {SDL_SCANCODE_L, 0x26, kTypesText, 0}, {SDL_SCANCODE_SEMICOLON, 0x27, kTypesText, 0},
    {SDL_SCANCODE_APOSTROPHE, 0x28, kTypesText, 0}, {SDL_SCANCODE_GRAVE, 0x29, kTypesText, 0},
    {SDL_SCANCODE_BACKSLASH, 0x2B, kTypesText, 0},
    {SDL_SCANCODE_Z, 0x2C, kTypesText, 0}, {SDL_SCANCODE_X, 0x2D, kTypesText, 0},
    {SDL_SCANCODE_C, 0x2E, kTypesText, 0}, {SDL_SCANCODE_V, 0x2F, kTypesText, 0},
    {SDL_SCANCODE_B, 0x30, kTypesText, 0}, {SDL_SCANCODE_N, 0x31, kTypesText, 0},
    {SDL_SCANCODE_M, 0x32, kTypesText, 0}, {SDL_SCANCODE_COMMA, 0x33, kTypesText, 0},
    {SDL_SCANCODE_PERIOD, 0x34, kTypesText, 0}, {SDL_SCANCODE_SLASH, 0x35, kTypesText, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, kTypesText, 0}, {SDL_SCANCODE_SPACE, 0x39, kTypesText, 0},
    {SDL_SCANCODE_KP_7, 0x47, kTypesText, 0}, {SDL_SCANCODE_KP_8, 0x48, kTypesText, 0},
    {SDL_SCANCODE_KP_9, 0x49, kTypesText, 0}, {SDL_SCANCODE_KP_MINUS, 0x4A, kTypesText, 0},
    {SDL_SCANCODE_KP_4, 0x4B, kTypesText, 0}, {SDL_SCANCODE_KP_5, 0x4C, kTypesText, 0},
    {SDL_SCANCODE_KP_6, 0x4D, kTypesText, 0}, {SDL_SCANCODE_KP_PLUS, 0x4E, kTypesText, 0},
    {SDL_SCANCODE_KP_1, 0x4F, kTypesText, 0}, {SDL_SCANCODE_KP_2, 0x50, kTypesText, 0},
    {SDL_SCANCODE_KP_3, 0x51, kTypesText, 0}, {SDL_SCANCODE_KP_0, 0x52, kTypesText, 0},
    {SDL_SCANCODE_KP_PERIOD, 0x53, kTypesText, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, kTypesText, 0},
};
constexpr uint8_t kRelease = 0x80;
constexpr char kFirstPrintable = 0x20, kLastPrintable = 0x7E;

const KeyCode* Find(SDL_Scancode key) {
  for (const KeyCode& k : kKeys)
    if (k.key == key) return &k;
  return nullptr;
}

void Push(int16_t charcode, int16_t extcode) {
  if (typed_count == kTypedQueueSize) return;   // a full queue drops the key, as the PC's does
  typed[(typed_head + typed_count) % kTypedQueueSize] = {charcode, extcode};
  ++typed_count;
}

void Pressed(const SDL_KeyboardEvent& e) {
  const KeyCode* k = Find(e.keysym.scancode);
  if (k == nullptr) {   // unknown to the PC: only its text, if any, is typed
    text_kept = false;
    return;
  }
  held[k->set1] = true;
  text_kept = hook && hook(k->set1);
  if (!text_kept && k->charcode != kTypesText) Push(k->charcode, k->extcode);
}

void Release(uint8_t set1) {
  if (!held[set1]) return;   // never released twice
  held[set1] = false;
  if (hook) hook(static_cast<uint8_t>(set1 | kRelease));
}

void Text(const char* text) {
  if (text_kept) {
    text_kept = false;
    return;
  }
  for (const char* c = text; *c; ++c)
    if (*c >= kFirstPrintable && *c <= kLastPrintable) Push(*c, 0);
}
}  // namespace

KbdHook KbdSetHook(KbdHook h) {
  KbdHook old = hook;
  hook = h;
  return old;
}

bool KbdHit() { return pending_ext >= 0 || typed_count > 0; }

int KbdRead() {
  if (pending_ext >= 0) {
    int ext = pending_ext;
    pending_ext = -1;
    return ext;
  }
  if (typed_count == 0) return 0;
  TypedKey k = typed[typed_head];
  typed_head = (typed_head + 1) % kTypedQueueSize;
  --typed_count;
  if (k.charcode == 0) pending_ext = k.extcode;
  return k.charcode;
}

void LinuxKeyboardEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: Pressed(e.key); break;   // repeats too: further presses
    case SDL_KEYUP:
      if (const KeyCode* k = Find(e.key.keysym.scancode)) Release(k->set1);
      break;
    case SDL_TEXTINPUT: Text(e.text.text); break;
    default: break;
  }
}

void LinuxKeyboardFocusLost() {
  for (int code = 0; code < 0x80; ++code) Release(static_cast<uint8_t>(code));
}
