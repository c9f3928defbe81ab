/* A measuring prototype of a KMS backend without GL: the 640 x 480,
 * 16-colour picture written into a libdrm dumb buffer on the first connected
 * output, the whole picture changed and converted 20 times a second for the
 * given seconds; then its CPU time and peak resident size. A lower bound of
 * what such a backend would cost (no keyboard, no program around it), for
 * tools/kiosk-cost.py.
 *
 *   cc -O2 -o kms-dumb kms-dumb.c $(pkg-config --cflags --libs libdrm)
 *   kms-dumb [SECONDS]                 (as the DRM master: no display running)
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

enum { kWidth = 640, kHeight = 480, kRate = 20 };

static uint8_t picture[kWidth * kHeight];   /* colour indices */

static const uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  int seconds = argc > 1 ? atoi(argv[1]) : 30;
  int fd = open("/dev/dri/card0", O_RDWR | O_CLOEXEC);
  drmModeRes* res = fd >= 0 ? drmModeGetResources(fd) : NULL;
  if (!res) {
    perror("kms-dumb: /dev/dri/card0");
    return 1;
  }
  drmModeConnector* conn = NULL;
  for (int i = 0; i < res->count_connectors && !conn; ++i) {
    conn = drmModeGetConnector(fd, res->connectors[i]);
    if (conn && (conn->connection != DRM_MODE_CONNECTED || conn->count_modes == 0)) {
      drmModeFreeConnector(conn);
      conn = NULL;
    }
  }
  if (!conn) {
    fprintf(stderr, "kms-dumb: no connected output\n");
    return 1;
  }
  drmModeModeInfo mode = conn->modes[0];
  drmModeEncoder* enc = drmModeGetEncoder(fd, conn->encoder_id ? conn->encoder_id : conn->encoders[0]);
  uint32_t crtc = enc && enc->crtc_id ? enc->crtc_id : res->crtcs[0];
  struct drm_mode_create_dumb create = {.width = mode.hdisplay, .height = mode.vdisplay, .bpp = 32};
  if (drmIoctl(fd, DRM_IOCTL_MODE_CREATE_DUMB, &create) != 0) {
    perror("kms-dumb: dumb buffer");
    return 1;
  }
  uint32_t fb;
  drmModeAddFB(fd, create.width, create.height, 24, 32, create.pitch, create.handle, &fb);
  struct drm_mode_map_dumb map = {.handle = create.handle};
  drmIoctl(fd, DRM_IOCTL_MODE_MAP_DUMB, &map);
  uint8_t* pixels = mmap(NULL, create.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, map.offset);
  if (pixels == MAP_FAILED || drmModeSetCrtc(fd, crtc, fb, 0, 0, &conn->connector_id, 1, &mode) != 0) {
    perror("kms-dumb: mode setting");
    return 1;
  }
  int x0 = (create.width - kWidth) / 2, y0 = (create.height - kHeight) / 2;
  double start = Now(), next = start;
  for (int frame = 0; Now() - start < seconds; ++frame) {
    for (int i = 0; i < kWidth * kHeight; ++i) picture[i] = (uint8_t)((i / 8 + frame) & 15);
    for (int y = 0; y < kHeight; ++y) {
      uint32_t* row = (uint32_t*)(pixels + (size_t)(y0 + y) * create.pitch) + x0;
      for (int x = 0; x < kWidth; ++x) row[x] = kPalette[picture[y * kWidth + x]];
    }
    drmModeDirtyFB(fd, fb, NULL, 0);   /* drivers that need it copy the buffer out */
    next += 1.0 / kRate;
    struct timespec t = {(time_t)next, (long)((next - (time_t)next) * 1e9)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) != 0) {
    }
  }
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  double cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  printf("kms-dumb: %.1f %% of one core over %d s at %d frames/s, peak resident %ld kB\n",
         100 * cpu / (Now() - start), seconds, kRate, ru.ru_maxrss);
  return 0;
}
