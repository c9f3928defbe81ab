// The input devices of the seat through libinput (udev finds them, those
// plugged in later too): keys, touch screens, absolute pointers (tablets)
// and mice. Keys go to the keyboard by their device codes; a touch or a
// click presses the drawn panel where it lands, through the frame's
// placement and turn. A mouse moves a cursor on the card's cursor plane,
// shown while any pointing device that is not a touch screen is there.
#include <fcntl.h>
#include <libinput.h>
#include <libudev.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/kms/frame.h"
#include "platform/kms/kms.h"
#include "platform/posix/linux.h"
#include "touch/touch.h"

namespace {
constexpr char kSeat[] = "seat0";
// The pointer of a mouse or tablet is a device of its own, the touch
// screens' fingers are each theirs: the touch module keeps them apart.
constexpr int64_t kPointerDevice = -2;
constexpr int64_t kTouchDevices = 1;   // touch device k is kTouchDevices + its slot's device index

udev* udev_context;
libinput* input;
int pointing;   // devices that move the cursor: mice and tablets
int devices;    // all with keys, a pointer or touch
bool none_said;
double cursor_x, cursor_y;

// libinput opens and closes the devices through these: a device the
// service may only read is opened for reading.
int OpenDevice(const char* path, int flags, void*) {
  int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EPERM)) fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return fd < 0 ? -errno : fd;
}

void CloseDevice(int fd, void*) { close(fd); }

constexpr libinput_interface kDeviceAccess = {OpenDevice, CloseDevice};

// libinput's own errors (a device that misbehaves) as the program's lines.
constexpr size_t kLogBytes = 200;
void Log(libinput*, libinput_log_priority, const char* format, va_list args) {
  char text[kLogBytes];
  std::vsnprintf(text, sizeof text, format, args);
  text[std::strcspn(text, "\n")] = '\0';
  char line[kLogBytes + 24];
  std::snprintf(line, sizeof line, "m74clcd: libinput: %s", text);
  ConsoleErr(line);
}

bool Pointing(libinput_device* d) {
  return libinput_device_has_capability(d, LIBINPUT_DEVICE_CAP_POINTER);
}

bool Counted(libinput_device* d) {
  return Pointing(d) || libinput_device_has_capability(d, LIBINPUT_DEVICE_CAP_KEYBOARD) ||
         libinput_device_has_capability(d, LIBINPUT_DEVICE_CAP_TOUCH);
}

void Plugged(libinput_device* d, int change) {
  if (Counted(d)) devices += change;
  if (Pointing(d)) pointing += change;
  KmsCursorShow(pointing > 0);
}

// The output pixel under the cursor, kept inside the output.
void MoveCursor(double x, double y) {
  const double w = KmsOutputWidth() - 1, h = KmsOutputHeight() - 1;
  cursor_x = x < 0 ? 0 : x > w ? w : x;
  cursor_y = y < 0 ? 0 : y > h ? h : y;
  KmsCursorMove(static_cast<int>(cursor_x), static_cast<int>(cursor_y));
}

void Press(TouchPointer p, double x, double y) {
  int sx, sy;
  if (FrameToScreen(static_cast<int>(x), static_cast<int>(y), &sx, &sy)) LinuxTouchAct(TouchPress(p, sx, sy));
}

void Key(libinput_event_keyboard* k) {
  LinuxDeviceKey(static_cast<uint16_t>(libinput_event_keyboard_get_key(k)),
                 libinput_event_keyboard_get_key_state(k) == LIBINPUT_KEY_STATE_PRESSED);
}

constexpr uint32_t kLeftButton = 0x110;   // BTN_LEFT

void Button(libinput_event_pointer* p) {
  if (libinput_event_pointer_get_button(p) != kLeftButton) return;
  const TouchPointer mouse = {kPointerDevice, 0};
  if (libinput_event_pointer_get_button_state(p) == LIBINPUT_BUTTON_STATE_RELEASED)
    return LinuxTouchAct(TouchLift(mouse));
  Press(mouse, cursor_x, cursor_y);
}

TouchPointer Finger(libinput_event_touch* t) {
  return {kTouchDevices, libinput_event_touch_get_seat_slot(t)};
}

void Touch(libinput_event* e, libinput_event_type type) {
  libinput_event_touch* t = libinput_event_get_touch_event(e);
  if (type == LIBINPUT_EVENT_TOUCH_UP) return LinuxTouchAct(TouchLift(Finger(t)));
  Press(Finger(t), libinput_event_touch_get_x_transformed(t, static_cast<uint32_t>(KmsOutputWidth())),
        libinput_event_touch_get_y_transformed(t, static_cast<uint32_t>(KmsOutputHeight())));
}

void Deliver(libinput_event* e) {
  const libinput_event_type type = libinput_event_get_type(e);
  switch (type) {
    case LIBINPUT_EVENT_DEVICE_ADDED: return Plugged(libinput_event_get_device(e), 1);
    case LIBINPUT_EVENT_DEVICE_REMOVED: return Plugged(libinput_event_get_device(e), -1);
    case LIBINPUT_EVENT_KEYBOARD_KEY: return Key(libinput_event_get_keyboard_event(e));
    case LIBINPUT_EVENT_POINTER_MOTION: {
      libinput_event_pointer* p = libinput_event_get_pointer_event(e);
      return MoveCursor(cursor_x + libinput_event_pointer_get_dx(p), cursor_y + libinput_event_pointer_get_dy(p));
    }
    case LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE: {
      libinput_event_pointer* p = libinput_event_get_pointer_event(e);
      return MoveCursor(libinput_event_pointer_get_absolute_x_transformed(p, static_cast<uint32_t>(KmsOutputWidth())),
                        libinput_event_pointer_get_absolute_y_transformed(p, static_cast<uint32_t>(KmsOutputHeight())));
    }
    case LIBINPUT_EVENT_POINTER_BUTTON: return Button(libinput_event_get_pointer_event(e));
    case LIBINPUT_EVENT_TOUCH_DOWN:
    case LIBINPUT_EVENT_TOUCH_UP: return Touch(e, type);
    default: return;
  }
}

// No device at all, once the seat's were found: said once.
void SayIfNone() {
  if (devices > 0 || none_said) return;
  none_said = true;
  ConsoleErr("m74clcd: kms: no keyboard, mouse or touch screen; running on, a device plugged in is taken");
}
}  // namespace

bool KmsInputOpen() {
  udev_context = udev_new();
  if (udev_context) input = libinput_udev_create_context(&kDeviceAccess, nullptr, udev_context);
  if (input) {
    libinput_log_set_handler(input, Log);
    libinput_log_set_priority(input, LIBINPUT_LOG_PRIORITY_ERROR);
  }
  if (input == nullptr || libinput_udev_assign_seat(input, kSeat) != 0) {
    KmsInputClose();
    return false;
  }
  MoveCursor(KmsOutputWidth() / 2.0, KmsOutputHeight() / 2.0);
  KmsInputService();
  SayIfNone();
  return true;
}

void KmsInputClose() {
  if (input) libinput_unref(input);
  if (udev_context) udev_unref(udev_context);
  input = nullptr;
  udev_context = nullptr;
  devices = pointing = 0;
  none_said = false;
}

int KmsInputFd() { return input ? libinput_get_fd(input) : -1; }

bool KmsInputService() {
  if (input == nullptr) return false;
  libinput_dispatch(input);
  bool any = false;
  for (libinput_event* e; (e = libinput_get_event(input)) != nullptr; libinput_event_destroy(e)) {
    Deliver(e);
    any = true;
  }
  return any;
}

void KmsInputSuspend(bool suspended) {
  if (input == nullptr) return;
  if (suspended) {
    libinput_suspend(input);
    LinuxKeyboardFocusLost();
  } else {
    libinput_resume(input);
  }
}
