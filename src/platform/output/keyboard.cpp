// The keyboard of either output: the window's SDL key events and the input
// devices' key codes (KMS, through libinput) as the PC's set-1 scan codes for
// the hook, and the PC's typed-key queue for the keys the hook lets through.
// One table names each key both ways.
#include "platform/keyboard.h"

#include <SDL.h>
#include <linux/input-event-codes.h>

#include "platform/posix/linux.h"
#include "touch/touch.h"

namespace {
// The PC's queue holds 15 keys; an extended key is one entry, read in two.
constexpr int kTypedQueueSize = 15;

// A queue entry is the PC's word: scan code << 8 | character. A character of 0
// marks an extended key, whose code is the scan byte.
uint16_t typed[kTypedQueueSize];
int typed_head, typed_count;
int16_t pending_ext = -1;   // the extended code of the key whose 0 was read

KbdHook hook;
// Who holds each set-1 press code: the keyboard, a touch, or both; the release
// goes to the hook when the last of them lets go.
constexpr uint8_t kByKey = 1, kByTouch = 2;
uint8_t held[0x80];

// Alt with the keypad's digits types the character of that decimal number,
// taken modulo 256, when Alt is let go (-1: no digit since Alt went down).
int alt_number = -1;
constexpr int kCharCodes = 256;

// Which lock turns the key: Caps Lock swaps plain and Shift for the letters,
// Num Lock for the keypad's digits.
enum class Lock : uint8_t { None, Caps, Num };
enum Column { kPlain, kShift, kCtrl, kAlt, kColumns };
constexpr uint16_t kNo = 0xFFFF;   // the key gives no code with this modifier

struct KeyCode {
  SDL_Scancode key;   // the window's name of the key
  uint16_t evdev;     // the input devices' (linux/input-event-codes.h)
  uint8_t set1;
  Lock lock;
  uint16_t word[kColumns];
};
// A letter: Shift gives the capital, Ctrl the control character, Alt no character.
constexpr KeyCode L(SDL_Scancode key, uint16_t evdev, uint8_t set1, char lower) {
  const auto c = static_cast<uint16_t>(lower), sc = static_cast<uint16_t>(set1 << 8);
  return {key, evdev, set1, Lock::Caps,
          {static_cast<uint16_t>(sc | c), static_cast<uint16_t>(sc | (c - 0x20)),
           static_cast<uint16_t>(sc | (c - 0x60)), sc}};
}
// Set-1 codes and the PC keyboard services' words (the enhanced services, so
// that Alt and Ctrl with the cursor keys, F11 and F12 have theirs). The grey
// cursor keys' marker 0xE0 is read as 0, as the standard services give it:
// they read like the keypad's cursor keys.
constexpr KeyCode kKeys[] = {
    {SDL_SCANCODE_ESCAPE, KEY_ESC, 0x01, Lock::None, {0x011B, 0x011B, 0x011B, 0x0100}},
    {SDL_SCANCODE_1, KEY_1, 0x02, Lock::None, {0x0231, 0x0221, kNo, 0x7800}},
    {SDL_SCANCODE_2, KEY_2, 0x03, Lock::None, {0x0332, 0x0340, 0x0300, 0x7900}},
    {SDL_SCANCODE_3, KEY_3, 0x04, Lock::None, {0x0433, 0x0423, kNo, 0x7A00}},
    {SDL_SCANCODE_4, KEY_4, 0x05, Lock::None, {0x0534, 0x0524, kNo, 0x7B00}},
    {SDL_SCANCODE_5, KEY_5, 0x06, Lock::None, {0x0635, 0x0625, kNo, 0x7C00}},
    {SDL_SCANCODE_6, KEY_6, 0x07, Lock::None, {0x0736, 0x075E, 0x071E, 0x7D00}},
    {SDL_SCANCODE_7, KEY_7, 0x08, Lock::None, {0x0837, 0x0826, kNo, 0x7E00}},
    {SDL_SCANCODE_8, KEY_8, 0x09, Lock::None, {0x0938, 0x092A, kNo, 0x7F00}},
    {SDL_SCANCODE_9, KEY_9, 0x0A, Lock::None, {0x0A39, 0x0A28, kNo, 0x8000}},
    {SDL_SCANCODE_0, KEY_0, 0x0B, Lock::None, {0x0B30, 0x0B29, kNo, 0x8100}},
    {SDL_SCANCODE_MINUS, KEY_MINUS, 0x0C, Lock::None, {0x0C2D, 0x0C5F, 0x0C1F, 0x8200}},
    {SDL_SCANCODE_EQUALS, KEY_EQUAL, 0x0D, Lock::None, {0x0D3D, 0x0D2B, kNo, 0x8300}},
    {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE, 0x0E, Lock::None, {0x0E08, 0x0E08, 0x0E7F, 0x0E00}},
    {SDL_SCANCODE_TAB, KEY_TAB, 0x0F, Lock::None, {0x0F09, 0x0F00, 0x9400, 0xA500}},
    L(SDL_SCANCODE_Q, KEY_Q, 0x10, 'q'), L(SDL_SCANCODE_W, KEY_W, 0x11, 'w'), L(SDL_SCANCODE_E, KEY_E, 0x12, 'e'),
    L(SDL_SCANCODE_R, KEY_R, 0x13, 'r'), L(SDL_SCANCODE_T, KEY_T, 0x14, 't'), L(SDL_SCANCODE_Y, KEY_Y, 0x15, 'y'),
    L(SDL_SCANCODE_U, KEY_U, 0x16, 'u'), L(SDL_SCANCODE_I, KEY_I, 0x17, 'i'), L(SDL_SCANCODE_O, KEY_O, 0x18, 'o'),
    L(SDL_SCANCODE_P, KEY_P, 0x19, 'p'),
    {SDL_SCANCODE_LEFTBRACKET, KEY_LEFTBRACE, 0x1A, Lock::None, {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00}},
    {SDL_SCANCODE_RIGHTBRACKET, KEY_RIGHTBRACE, 0x1B, Lock::None, {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00}},
    {SDL_SCANCODE_RETURN, KEY_ENTER, 0x1C, Lock::None, {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}},
    {SDL_SCANCODE_KP_ENTER, KEY_KPENTER, 0x1C, Lock::None, {0xE00D, 0xE00D, 0xE00A, 0xA600}},
    {SDL_SCANCODE_LCTRL, KEY_LEFTCTRL, 0x1D, Lock::None, {kNo, kNo, kNo, kNo}},
    {SDL_SCANCODE_RCTRL, KEY_RIGHTCTRL, 0x1D, Lock::None, {kNo, kNo, kNo, kNo}},
    L(SDL_SCANCODE_A, KEY_A, 0x1E, 'a'), L(SDL_SCANCODE_S, KEY_S, 0x1F, 's'), L(SDL_SCANCODE_D, KEY_D, 0x20, 'd'),
    L(SDL_SCANCODE_F, KEY_F, 0x21, 'f'), L(SDL_SCANCODE_G, KEY_G, 0x22, 'g'), L(SDL_SCANCODE_H, KEY_H, 0x23, 'h'),
    L(SDL_SCANCODE_J, KEY_J, 0x24, 'j'), L(SDL_SCANCODE_K, KEY_K, 0x25, 'k'), L(SDL_SCANCODE_L, KEY_L, 0x26, 'l'),
    {SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON, 0x27, Lock::None, {0x273B, 0x273A, kNo, 0x2700}},
    {SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE, 0x28, Lock::None, {0x2827, 0x2822, kNo, 0x2800}},
    {SDL_SCANCODE_GRAVE, KEY_GRAVE, 0x29, Lock::None, {0x2960, 0x297E, kNo, 0x2900}},
    {SDL_SCANCODE_LSHIFT, KEY_LEFTSHIFT, 0x2A, Lock::None, {kNo, kNo, kNo, kNo}},
    {SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH, 0x2B, Lock::None, {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00}},
    L(SDL_SCANCODE_Z, KEY_Z, 0x2C, 'z'), L(SDL_SCANCODE_X, KEY_X, 0x2D, 'x'), L(SDL_SCANCODE_C, KEY_C, 0x2E, 'c'),
    L(SDL_SCANCODE_V, KEY_V, 0x2F, 'v'), L(SDL_SCANCODE_B, KEY_B, 0x30, 'b'), L(SDL_SCANCODE_N, KEY_N, 0x31, 'n'),
    L(SDL_SCANCODE_M, KEY_M, 0x32, 'm'),
    {SDL_SCANCODE_COMMA, KEY_COMMA, 0x33, Lock::None, {0x332C, 0x333C, kNo, 0x3300}},
    {SDL_SCANCODE_PERIOD, KEY_DOT, 0x34, Lock::None, {0x342E, 0x343E, kNo, 0x3400}},
    {SDL_SCANCODE_SLASH, KEY_SLASH, 0x35, Lock::None, {0x352F, 0x353F, kNo, 0x3500}},
    {SDL_SCANCODE_KP_DIVIDE, KEY_KPSLASH, 0x35, Lock::None, {0xE02F, 0xE02F, 0x9500, 0xA400}},
    {SDL_SCANCODE_RSHIFT, KEY_RIGHTSHIFT, 0x36, Lock::None, {kNo, kNo, kNo, kNo}},
    {SDL_SCANCODE_KP_MULTIPLY, KEY_KPASTERISK, 0x37, Lock::None, {0x372A, 0x372A, 0x9600, 0x3700}},
    {SDL_SCANCODE_LALT, KEY_LEFTALT, 0x38, Lock::None, {kNo, kNo, kNo, kNo}},
    {SDL_SCANCODE_RALT, KEY_RIGHTALT, 0x38, Lock::None, {kNo, kNo, kNo, kNo}},
    {SDL_SCANCODE_SPACE, KEY_SPACE, 0x39, Lock::None, {0x3920, 0x3920, 0x3920, 0x3920}},
    {SDL_SCANCODE_CAPSLOCK, KEY_CAPSLOCK, 0x3A, Lock::None, {kNo, kNo, kNo, kNo}},
    {SDL_SCANCODE_F1, KEY_F1, 0x3B, Lock::None, {0x3B00, 0x5400, 0x5E00, 0x6800}},
    {SDL_SCANCODE_F2, KEY_F2, 0x3C, Lock::None, {0x3C00, 0x5500, 0x5F00, 0x6900}},
    {SDL_SCANCODE_F3, KEY_F3, 0x3D, Lock::None, {0x3D00, 0x5600, 0x6000, 0x6A00}},
    {SDL_SCANCODE_F4, KEY_F4, 0x3E, Lock::None, {0x3E00, 0x5700, 0x6100, 0x6B00}},
    {SDL_SCANCODE_F5, KEY_F5, 0x3F, Lock::None, {0x3F00, 0x5800, 0x6200, 0x6C00}},
    {SDL_SCANCODE_F6, KEY_F6, 0x40, Lock::None, {0x4000, 0x5900, 0x6300, 0x6D00}},
    {SDL_SCANCODE_F7, KEY_F7, 0x41, Lock::None, {0x4100, 0x5A00, 0x6400, 0x6E00}},
    {SDL_SCANCODE_F8, KEY_F8, 0x42, Lock::None, {0x4200, 0x5B00, 0x6500, 0x6F00}},
    {SDL_SCANCODE_F9, KEY_F9, 0x43, Lock::None, {0x4300, 0x5C00, 0x6600, 0x7000}},
    {SDL_SCANCODE_F10, KEY_F10, 0x44, Lock::None, {0x4400, 0x5D00, 0x6700, 0x7100}},
    {SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLOCK, 0x45, Lock::None, {kNo, kNo, kNo, kNo}},
    {SDL_SCANCODE_SCROLLLOCK, KEY_SCROLLLOCK, 0x46, Lock::None, {kNo, kNo, kNo, kNo}},
    // The keypad: Shift or Num Lock gives the digit; with Alt the digits
    // make up a character code.
    {SDL_SCANCODE_KP_7, KEY_KP7, 0x47, Lock::Num, {0x4700, 0x4737, 0x7700, kNo}},
    {SDL_SCANCODE_KP_8, KEY_KP8, 0x48, Lock::Num, {0x4800, 0x4838, 0x8D00, kNo}},
    {SDL_SCANCODE_KP_9, KEY_KP9, 0x49, Lock::Num, {0x4900, 0x4939, 0x8400, kNo}},
    {SDL_SCANCODE_KP_MINUS, KEY_KPMINUS, 0x4A, Lock::None, {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}},
    {SDL_SCANCODE_KP_4, KEY_KP4, 0x4B, Lock::Num, {0x4B00, 0x4B34, 0x7300, kNo}},
    {SDL_SCANCODE_KP_5, KEY_KP5, 0x4C, Lock::Num, {kNo, 0x4C35, 0x8F00, kNo}},
    {SDL_SCANCODE_KP_6, KEY_KP6, 0x4D, Lock::Num, {0x4D00, 0x4D36, 0x7400, kNo}},
    {SDL_SCANCODE_KP_PLUS, KEY_KPPLUS, 0x4E, Lock::None, {0x4E2B, 0x4E2B, 0x9000, 0x4E00}},
    {SDL_SCANCODE_KP_1, KEY_KP1, 0x4F, Lock::Num, {0x4F00, 0x4F31, 0x7500, kNo}},
    {SDL_SCANCODE_KP_2, KEY_KP2, 0x50, Lock::Num, {0x5000, 0x5032, 0x9100, kNo}},
    {SDL_SCANCODE_KP_3, KEY_KP3, 0x51, Lock::Num, {0x5100, 0x5133, 0x7600, kNo}},
    {SDL_SCANCODE_KP_0, KEY_KP0, 0x52, Lock::Num, {0x5200, 0x5230, 0x9200, kNo}},
    {SDL_SCANCODE_KP_PERIOD, KEY_KPDOT, 0x53, Lock::Num, {0x5300, 0x532E, 0x9300, kNo}},
    {SDL_SCANCODE_NONUSBACKSLASH, KEY_102ND, 0x56, Lock::None, {0x565C, 0x567C, kNo, kNo}},
    {SDL_SCANCODE_F11, KEY_F11, 0x57, Lock::None, {0x8500, 0x8700, 0x8900, 0x8B00}},
    {SDL_SCANCODE_F12, KEY_F12, 0x58, Lock::None, {0x8600, 0x8800, 0x8A00, 0x8C00}},
    // The grey keys beside the keypad.
    {SDL_SCANCODE_HOME, KEY_HOME, 0x47, Lock::None, {0x4700, 0x4700, 0x7700, 0x9700}},
    {SDL_SCANCODE_UP, KEY_UP, 0x48, Lock::None, {0x4800, 0x4800, 0x8D00, 0x9800}},
    {SDL_SCANCODE_PAGEUP, KEY_PAGEUP, 0x49, Lock::None, {0x4900, 0x4900, 0x8400, 0x9900}},
    {SDL_SCANCODE_LEFT, KEY_LEFT, 0x4B, Lock::None, {0x4B00, 0x4B00, 0x7300, 0x9B00}},
    {SDL_SCANCODE_RIGHT, KEY_RIGHT, 0x4D, Lock::None, {0x4D00, 0x4D00, 0x7400, 0x9D00}},
    {SDL_SCANCODE_END, KEY_END, 0x4F, Lock::None, {0x4F00, 0x4F00, 0x7500, 0x9F00}},
    {SDL_SCANCODE_DOWN, KEY_DOWN, 0x50, Lock::None, {0x5000, 0x5000, 0x9100, 0xA000}},
    {SDL_SCANCODE_PAGEDOWN, KEY_PAGEDOWN, 0x51, Lock::None, {0x5100, 0x5100, 0x7600, 0xA100}},
    {SDL_SCANCODE_INSERT, KEY_INSERT, 0x52, Lock::None, {0x5200, 0x5200, 0x9200, 0xA200}},
    {SDL_SCANCODE_DELETE, KEY_DELETE, 0x53, Lock::None, {0x5300, 0x5300, 0x9300, 0xA300}},
};
constexpr uint8_t kRelease = 0x80, kAltCode = 0x38;
constexpr uint16_t kCharMask = 0xFF;

const KeyCode* Find(SDL_Scancode key) {
  for (const KeyCode& k : kKeys)
    if (k.key == key) return &k;
  return nullptr;
}

const KeyCode* FindEvdev(uint16_t code) {
  for (const KeyCode& k : kKeys)
    if (k.evdev == code) return &k;
  return nullptr;
}

void Push(uint16_t word) {
  if (typed_count == kTypedQueueSize) return;   // a full queue drops the key, as the PC's does
  typed[(typed_head + typed_count) % kTypedQueueSize] = word;
  ++typed_count;
}

// The column of the PC's table: Alt before Ctrl before Shift, as the PC reads
// them; a lock swaps plain and Shift for its keys.
Column ColumnOf(const KeyCode& k, uint16_t mod) {
  if (mod & KMOD_ALT) return kAlt;
  if (mod & KMOD_CTRL) return kCtrl;
  bool shift = (mod & KMOD_SHIFT) != 0;
  if ((k.lock == Lock::Caps && (mod & KMOD_CAPS)) || (k.lock == Lock::Num && (mod & KMOD_NUM)))
    shift = !shift;
  return shift ? kShift : kPlain;
}

// A keypad digit with Alt held: one more decimal digit of the character.
bool AltDigit(const KeyCode& k, uint16_t mod) {
  const int digit = (k.word[kShift] & kCharMask) - '0';
  if (!(mod & KMOD_ALT) || k.lock != Lock::Num || digit < 0 || digit > 9) return false;
  alt_number = ((alt_number < 0 ? 0 : alt_number) * 10 + digit) % kCharCodes;
  return true;
}

void Pressed(const KeyCode* k, uint16_t mod, bool repeat) {
  if (k == nullptr) return;   // unknown to the PC
  if (k->set1 == kAltCode && !repeat) alt_number = -1;
  held[k->set1] |= kByKey;
  if (hook && hook(k->set1)) return;
  if (AltDigit(*k, mod)) return;
  const uint16_t word = k->word[ColumnOf(*k, mod)];
  if (word != kNo) Push(word);
}

// One holder lets go; the hook hears the release when no holder is left.
void Release(uint8_t set1, uint8_t by) {
  if (!(held[set1] & by)) return;   // never released twice
  held[set1] &= static_cast<uint8_t>(~by);
  if (held[set1] == 0 && hook) hook(static_cast<uint8_t>(set1 | kRelease));
}

void Lifted(const KeyCode* k) {
  if (k == nullptr) return;
  Release(k->set1, kByKey);
  if (k->set1 == kAltCode && alt_number > 0) Push(static_cast<uint16_t>(alt_number));
  if (k->set1 == kAltCode) alt_number = -1;
}
// The modifiers of the input devices' keys (KMS): the locks turned by their
// keys, Shift, Ctrl and Alt while held.
uint16_t device_locks;
constexpr uint8_t kShiftCodes[] = {0x2A, 0x36};
constexpr uint8_t kCtrlCode = 0x1D;

uint16_t DeviceModifiers() {
  uint16_t mod = device_locks;
  for (uint8_t c : kShiftCodes)
    if (held[c] & kByKey) mod |= KMOD_LSHIFT;
  if (held[kCtrlCode] & kByKey) mod |= KMOD_LCTRL;
  if (held[kAltCode] & kByKey) mod |= KMOD_LALT;
  return mod;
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
  const uint16_t word = typed[typed_head];
  typed_head = (typed_head + 1) % kTypedQueueSize;
  --typed_count;
  const int charcode = word & kCharMask;
  if (charcode == 0) pending_ext = static_cast<int16_t>(word >> 8);
  return charcode;
}

// Characters come from the table by the key's place, as on the PC, whatever
// the host's keyboard layout: the text events are not used.
void LinuxKeyboardEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: Pressed(Find(e.key.keysym.scancode), e.key.keysym.mod, e.key.repeat != 0); break;   // repeats too: further presses
    case SDL_KEYUP: Lifted(Find(e.key.keysym.scancode)); break;
    default: break;
  }
}

void LinuxTouchHold(uint8_t set1, bool down) {
  set1 &= static_cast<uint8_t>(~kRelease);
  if (!down) return Release(set1, kByTouch);
  const bool was_held = held[set1] != 0;
  held[set1] |= kByTouch;
  if (!was_held && hook) hook(set1);   // a panel key: the hook keeps it out of the queue
}

// The input devices come without modifiers: those held are read from who
// holds what, the locks are turned by their keys.
void LinuxDeviceKey(uint16_t code, bool down) {
  const KeyCode* k = FindEvdev(code);
  if (k == nullptr) return;
  if (!down) return Lifted(k);
  if (k->evdev == KEY_CAPSLOCK) device_locks ^= KMOD_CAPS;
  if (k->evdev == KEY_NUMLOCK) device_locks ^= KMOD_NUM;
  Pressed(k, DeviceModifiers(), false);
}

void LinuxTouchAct(const TouchAction& a) {
  switch (a.kind) {
    case TouchAction::kHold: LinuxTouchHold(a.code, true); break;
    case TouchAction::kLetGo: LinuxTouchHold(a.code, false); break;
    case TouchAction::kType: LinuxTouchType(a.code); break;
    case TouchAction::kNothing: break;
  }
}

void LinuxTouchType(uint8_t extcode) { Push(static_cast<uint16_t>(extcode << 8)); }

void LinuxKeyboardFocusLost() {
  alt_number = -1;
  for (int code = 0; code < 0x80; ++code) Release(static_cast<uint8_t>(code), kByKey | kByTouch);
  TouchForget();
}
