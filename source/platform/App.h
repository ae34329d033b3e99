// The hidden application: the loop that drives the scheduler's timer on its one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Runs on the calling thread until QuitApp, calling onTick every intervalMs; ticks that
// fall due while one runs are merged into one. Windows: a top-level window titled `title`
// that is never shown, SetTimer and a message loop; the end of the session ends it like a
// close, and onSettingChange runs when the user changes regional settings. The system may
// end the process as soon as it has told the window that the session ends: onSessionEnd
// runs before the window's answer, for what must be done before the process ends. Linux: a
// monotonic timer; SIGTERM, SIGINT and SIGHUP end it, and RunApp returns (onSessionEnd is
// not called). The callbacks must not throw.
void RunApp(const std::string& title, unsigned intervalMs, const std::function<void()>& onTick,
            const std::function<void()>& onSettingChange,
            const std::function<void()>& onSessionEnd = {});

// Makes a write that the system refuses (a pipe nobody reads any more, a file-size limit)
// fail like any other write instead of ending the process. Linux: SIGPIPE and SIGXFSZ are
// ignored (commands still start with them at their default). Nothing to do on Windows.
void KeepRunningOnRefusedWrites();

// Tells the loop, from a tick, that the ticks of the next `ms` milliseconds of the system
// clock have nothing to do unless something outside changes. Linux: the loop leaves them
// out, and runs a tick again at once when the system clock is set back, a descriptor it
// watches becomes readable, or the local time's offset may change; Windows: every tick
// runs.
void NothingDueFor(int64_t ms);

// Ends RunApp once the current tick has returned. Does nothing when no loop runs.
void QuitApp();

}  // namespace platform
