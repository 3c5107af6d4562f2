#pragma once
// The clipboard opened for one operation and closed at scope end. Another
// program may hold it open for a moment (a clipboard manager or viewer
// reading what was just put there), so opening tries again within a budget
// the caller gives.
#include <windows.h>

class OpenedClipboard {
 public:
  // Tries `attempts` times, pauseMs apart, with `owner` as the clipboard's
  // window (null for none).
  OpenedClipboard(HWND owner, int attempts, DWORD pauseMs) {
    for (int attempt = 0; attempt < attempts && !open_; ++attempt) {
      if (attempt > 0) Sleep(pauseMs);
      open_ = OpenClipboard(owner) != FALSE;
    }
  }
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  bool IsOpen() const { return open_; }

 private:
  bool open_ = false;
};
