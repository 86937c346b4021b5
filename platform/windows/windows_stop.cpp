#include "platform/windows/windows_stop.h"

#include <atomic>

namespace volra::windows_host {
namespace {

std::atomic<bool> gStopRequested{false};
std::atomic<bool> gStopSeen{false};
HANDLE gStopEvent = nullptr;
HANDLE gRunThread = nullptr;

// After a close, a log-off or a shut-down the system ends the process as
// soon as the handler returns, and in any case a few seconds later: the
// handler waits that long for the run to reach its safe point and end.
constexpr DWORD kCloseGraceMs = 4500;
// A wait that begins just after the request was noted is not cancelled by
// the first try; tries follow at this interval until the run has seen it.
constexpr DWORD kCancelRetryMs = 50;
constexpr int kCancelTries = 40;

BOOL WINAPI consoleEventHandler(DWORD event) { return onConsoleEvent(event) ? TRUE : FALSE; }

void cancelWaits() {
  for (int i = 0; i < kCancelTries && !gStopSeen.load() && gRunThread != nullptr; ++i) {
    ::CancelSynchronousIo(gRunThread);
    ::Sleep(kCancelRetryMs);
  }
}

}  // namespace

StopHandler::StopHandler() {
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
  if (gRunThread != nullptr) ::CloseHandle(gRunThread);
  if (gStopEvent != nullptr) ::CloseHandle(gStopEvent);
  gRunThread = gStopEvent = nullptr;
}

bool stopRequested() { return gStopRequested.load(); }

HANDLE stopEvent() { return gStopEvent; }

void stopSeen() { gStopSeen = true; }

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
  gStopRequested = true;
  if (gStopEvent != nullptr) ::SetEvent(gStopEvent);
  cancelWaits();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) ::Sleep(kCloseGraceMs);
  return true;
}

}  // namespace volra::windows_host
