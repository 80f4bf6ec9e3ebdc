#pragma once
// The process's last word on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT). On an alternate
// stack, with only async-signal-safe calls, it writes a dump "YYYY-MM-DD HH-MM-SS-mmm.dmp" (named by the local
// time at the crash; signal, fault address, backtrace) into the executable's folder, starts the reporter
// "ErrorReporter.exe" from that folder by its absolute path with the single argument
// "dozuvazave.ini,<dump path>", says so on standard error, and ends the process by the same signal. The dump
// comes before anything else, so a broken process that cannot do more still leaves it.

#include <string_view>

namespace platform::crash {

inline constexpr char kReporterFileName[] = "ErrorReporter.exe";
inline constexpr char kReporterSettingsFile[] = "dozuvazave.ini";
inline constexpr char kCrashMessage[] = "你的程序 遇到一个错误，已停止运行，请重新启动";

// `hostExeFolder` is the executable's folder as the host names it. False when the folder path does not fit
// the handler's fixed buffers (it is never cut) or the handlers cannot be installed. Installing again
// replaces the folder.
bool InstallCrashFilter(std::string_view hostExeFolder);

// Gives the calling thread an alternate signal stack of its own, so an overflow of its stack still reaches
// the filter. The installing thread, and every thread started through platform::ThreadHandle or a kit
// FrameworkThread, has one already; a thread started another way calls this first.
bool InstallCrashStackForCurrentThread();

}  // namespace platform::crash
