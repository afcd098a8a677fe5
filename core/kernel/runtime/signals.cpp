// OpenCASCADE's signal handling, with faults outside its recovery points ending the process at once.
#include <OSD.hxx>
#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "kernel/occt.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/time_limit.h"

namespace {

// The signals OpenCASCADE takes over (in its "set" mode on Linux).
constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
struct sigaction g_occt_actions[NSIG];

void on_signal(int sig, siginfo_t* info, void* context) {
  if (Standard_ErrorHandler::IsInTryBlock()) {
    // One of OpenCASCADE's own recovery points is on this thread's stack: it turns the fault into an exception.
    const struct sigaction& occt = g_occt_actions[sig];
    if (occt.sa_flags & SA_SIGINFO) {
      occt.sa_sigaction(sig, info, context);
    } else if (occt.sa_handler != SIG_DFL && occt.sa_handler != SIG_IGN) {
      occt.sa_handler(sig);
    }
    return;
  }
  // Without one, OpenCASCADE prints and calls exit(), which runs the destructors of a process whose
  // other threads are still working and may hang there; the default action ends it at once instead.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Read through a volatile, so the compiler cannot see the write below goes to address 0.
volatile std::uintptr_t g_no_address = 0;

}  // namespace

extern "C" void occt_install_signal_handling(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    OSD::SetSignal(OSD_SignalMode_Set, /*theFloatingSignal=*/Standard_False);
    for (int sig : kSignals) {
      struct sigaction occt {};
      if (::sigaction(sig, nullptr, &occt) != 0) continue;
      g_occt_actions[sig] = occt;
      struct sigaction ours = occt;
      ours.sa_flags = (occt.sa_flags | SA_SIGINFO) & ~SA_RESETHAND;
      ours.sa_sigaction = on_signal;
      ::sigaction(sig, &ours, nullptr);
    }
  });
}

extern "C" int occt_test_fault(int kind) {
  using korvel::kernel::guarded;
  return guarded(0, [&] {
    switch (kind) {
      case 1:
        *reinterpret_cast<volatile int*>(g_no_address) = 1;
        break;
      case 2:
        std::abort();
      case 3:  // never stops, not even at the break: only ending the process does
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      case 4:  // works until the break, as the kernel's algorithms do
        while (!korvel::kernel::operation_overran()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        break;
      case 5:  // as OpenCASCADE's allocator fails
        throw Standard_OutOfMemory("Standard_MMgrRaw::Allocate(): malloc failed");
      default:
        break;
    }
    return 0;
  });
}
