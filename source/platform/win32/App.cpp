// The application loop on Windows: a top-level window that is never shown, its timer and
// the thread's message loop.
#include "platform/App.h"

#include <windows.h>

namespace platform {
namespace {

constexpr char kWindowClass[] = "TForm1";
constexpr UINT_PTR kTimerId = 1;

HWND window = nullptr;
const std::function<void()>* tickHandler = nullptr;
const std::function<void()>* settingHandler = nullptr;
const std::function<void()>* sessionEndHandler = nullptr;

// No exception may unwind through the system's code that called the window procedure.
void Call(const std::function<void()>* handler) {
  if (!handler || !*handler) return;
  try {
    (*handler)();
  } catch (...) {
  }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kTimerId) Call(tickHandler);
      return 0;
    case WM_SETTINGCHANGE:
      Call(settingHandler);
      return 0;
    case WM_ENDSESSION:
      // Once this returns, the system may end the process at any moment: what the end
      // needs is done before, once.
      if (wParam) {
        const std::function<void()>* handler = sessionEndHandler;
        sessionEndHandler = nullptr;
        Call(handler);
        DestroyWindow(hwnd);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kTimerId);
      window = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void RunApp(const std::string& title, unsigned intervalMs, const std::function<void()>& onTick,
            const std::function<void()>& onSettingChange,
            const std::function<void()>& onSessionEnd) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);

  tickHandler = &onTick;
  settingHandler = &onSettingChange;
  sessionEndHandler = &onSessionEnd;
  window = CreateWindowExA(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, 445, 308, 209, 128,
                           nullptr, nullptr, instance, nullptr);
  if (window && SetTimer(window, kTimerId, intervalMs, nullptr)) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  if (window) DestroyWindow(window);
  tickHandler = settingHandler = sessionEndHandler = nullptr;
}

void QuitApp() {
  if (window) PostMessageA(window, WM_CLOSE, 0, 0);
}

void NothingDueFor(int64_t) {}

void KeepRunningOnRefusedWrites() {}

}  // namespace platform
