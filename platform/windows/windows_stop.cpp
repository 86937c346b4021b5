#include "platform/windows/windows_stop.h"

#include <atomic>

#include "text/run_stop.h"

namespace volra::windows_host {
namespace {

std::atomic<bool> gStopRequested{false};
std::atomic<bool> gStopSeen{false};
HANDLE gStopEvent = nullptr;
HANDLE gRunThread = nullptr;
std::atomic<HANDLE> gCtrlCKeyboard{INVALID_HANDLE_VALUE};

// After a close, a log-off or a shut-down the system ends the process as
// soon as the handler returns, and in any case a few seconds later: the
// handler waits that long for the run to reach its safe point and end.
constexpr DWORD kCloseGraceMs = 4500;
// A wait that begins just after the request was noted is not cancelled by
// the first try; tries follow at this interval until the run has seen it.
constexpr DWORD kCancelRetryMs = 50;
constexpr int kCancelTries = 40;

BOOL WINAPI consoleEventHandler(DWORD event) { return onConsoleEvent(event) ? TRUE : FALSE; }

// Ctrl-C as the key it is, as a console in raw mode would have given it.
bool typeCtrlC(HANDLE keyboard) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = TRUE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = 'C';
  record.Event.KeyEvent.uChar.UnicodeChar = L'\x03';
  record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  DWORD written = 0;
  return ::WriteConsoleInputW(keyboard, &record, 1, &written) && written == 1;
}

void cancelWaits() {
  for (int i = 0; i < kCancelTries && !gStopSeen.load() && gRunThread != nullptr; ++i) {
    ::CancelSynchronousIo(gRunThread);
    ::Sleep(kCancelRetryMs);
  }
}

}  // namespace

StopHandler::StopHandler() {
  gCtrlCKeyboard = INVALID_HANDLE_VALUE;
  gStopRequested = false;
  gStopSeen = false;
  gStopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &gRunThread,
                         THREAD_TERMINATE, FALSE, 0)) {
    gRunThread = nullptr;
  }
  ::SetConsoleCtrlHandler(consoleEventHandler, TRUE);
}

StopHandler::~StopHandler() {
  ::SetConsoleCtrlHandler(consoleEventHandler, FALSE);
  gCtrlCKeyboard = INVALID_HANDLE_VALUE;
  if (gRunThread != nullptr) ::CloseHandle(gRunThread);
  if (gStopEvent != nullptr) ::CloseHandle(gStopEvent);
  gRunThread = gStopEvent = nullptr;
}

bool stopRequested() { return gStopRequested.load(); }

HANDLE stopEvent() { return gStopEvent; }

void stopSeen() { gStopSeen = true; }

void stopIfRequested() {
  if (!stopRequested()) return;
  stopSeen();
  throw RunStopped{kStopSignal};
}

void takeCtrlCAsKey(HANDLE keyboard) { gCtrlCKeyboard = keyboard; }

bool onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return false;
  }
  const HANDLE keyboard = gCtrlCKeyboard;
  if (event == CTRL_C_EVENT && keyboard != INVALID_HANDLE_VALUE && typeCtrlC(keyboard)) return true;
  gStopRequested = true;
  if (gStopEvent != nullptr) ::SetEvent(gStopEvent);
  cancelWaits();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) ::Sleep(kCloseGraceMs);
  return true;
}

}  // namespace volra::windows_host
