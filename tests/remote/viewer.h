// A VNC viewer for the remote view's tests, on libvncclient: it connects to a
// port on the loopback address, takes the pictures the server sends and can
// send key and pointer events. Every wait is bounded.
#pragma once
#include <rfb/rfbclient.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace testx {

class Viewer {
 public:
  Viewer() = default;
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;
  ~Viewer() { Close(); }

  // Connects and passes the handshake (with `password` when the server asks
  // for one); false when the server refuses or is not there.
  bool Connect(int port, const std::string& password = "") {
    Close();
    // A server that has gone is seen as a failed write, not a signal.
    signal(SIGPIPE, SIG_IGN);
    rfbClientLog = rfbClientErr = Quiet;
    client_ = rfbGetClient(kBitsPerSample, kSamplesPerPixel, kBytesPerPixel);
    free(client_->serverHost);
    client_->serverHost = strdup("127.0.0.1");
    client_->serverPort = port;
    client_->connectTimeout = kTimeoutS;
    client_->readTimeout = kTimeoutS;
    client_->GetPassword = Password;
    client_->FinishedFrameBufferUpdate = Finished;
    password_ = password;
    rfbClientSetClientData(client_, &kTag, this);
    updates_ = 0;
    if (!rfbInitClient(client_, nullptr, nullptr)) {
      client_ = nullptr;   // rfbInitClient has freed it
      return false;
    }
    return true;
  }

  // libvncclient leaves the picture to its user.
  void Close() {
    if (client_) free(client_->frameBuffer);
    if (client_) rfbClientCleanup(client_);
    client_ = nullptr;
  }

  // Handles what the server sends until `done()` holds after an update, for
  // up to `ms`; whether it held.
  template <typename F>
  bool Until(F done, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (client_ && std::chrono::steady_clock::now() < end) {
      // What libvncclient has read ahead wakes no select: handle it first.
      int n = client_->buffered > 0 ? 1 : WaitForMessage(client_, kWaitUs);
      if (n < 0 || (n > 0 && !HandleRFBServerMessage(client_))) return false;
      if (n > 0 && updates_ > 0 && done()) return true;
    }
    return false;
  }

  // Waits for the next whole update.
  bool Update(int ms) {
    int before = updates_;
    return Until([&] { return updates_ > before; }, ms);
  }

  // The picture as 0xRRGGBB, row by row (empty before the handshake).
  std::vector<uint32_t> Picture() const {
    std::vector<uint32_t> out;
    if (!client_) return out;
    const uint8_t* fb = client_->frameBuffer;
    size_t n = static_cast<size_t>(client_->width) * client_->height;
    for (size_t i = 0; i < n; ++i)
      out.push_back(static_cast<uint32_t>(fb[4 * i]) << 16 | fb[4 * i + 1] << 8 | fb[4 * i + 2]);
    return out;
  }

  int width() const { return client_ ? client_->width : 0; }
  int height() const { return client_ ? client_->height : 0; }
  rfbClient* client() { return client_; }

 private:
  static constexpr int kBitsPerSample = 8, kSamplesPerPixel = 3, kBytesPerPixel = 4;
  static constexpr unsigned kTimeoutS = 10;
  static constexpr unsigned kWaitUs = 50000;
  static inline char kTag;

  static void Quiet(const char*, ...) {}
  static Viewer* Of(rfbClient* c) { return static_cast<Viewer*>(rfbClientGetClientData(c, &kTag)); }
  // None for an empty one: libvncclient would not free an empty answer.
  static char* Password(rfbClient* c) {
    const std::string& p = Of(c)->password_;
    return p.empty() ? nullptr : strdup(p.c_str());
  }
  static void Finished(rfbClient* c) { ++Of(c)->updates_; }

  rfbClient* client_ = nullptr;
  std::string password_;
  int updates_ = 0;
};

}  // namespace testx
