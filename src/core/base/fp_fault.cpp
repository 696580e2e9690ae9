#include "base/fp_fault.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace orv {

const char* FpFaultText(int code) {
  switch (code) {
    case 129:
      return "FPE_INVALID";
    case 130:
      return "FPE_DENORMAL";
    case 131:
      return "FPE_ZERODIVIDE";
    case 132:
      return "FPE_OVERFLOW";
    case 133:
      return "FPE_UNDERFLOW";
    case 134:
      return "FPE_INEXACT";
    case 135:
      return "FPE_UNEMULATED";
    case 136:
      return "FPE_SQRTNEG";
    case 138:
      return "FPE_STACKOVERFLOW";
    case 139:
      return "FPE_STACKUNDERFLOW";
    case 140:
      return "FPE_EXPLICITGEN";
    default:
      return "Error: Unknown floating point exception type";
  }
}

int FpFaultCodeOf(int systemCode) {
  switch (systemCode) {
    case FPE_FLTINV:
      return 129;
    case FPE_INTDIV:
    case FPE_FLTDIV:
      return 131;
    case FPE_FLTOVF:
      return 132;
    case FPE_FLTUND:
      return 133;
    case FPE_FLTRES:
      return 134;
    default:
      return 0;
  }
}

namespace {

void WriteText(const char* s) {
  const ssize_t ignored = ::write(STDERR_FILENO, s, std::strlen(s));
  (void)ignored;
}

// Only async-signal-safe calls here: the fault's name goes to standard error
// and the program ends with the failure status. Returning would run the
// faulting instruction again, for ever.
void OnFpSignal(int signal, siginfo_t* info, void*) {
  if (signal != SIGFPE) WriteText("orvane: MySignalHandler(): Exception type mismatch\n");
  WriteText("orvane: Exception Type: ");
  WriteText(FpFaultText(FpFaultCodeOf(info ? info->si_code : 0)));
  WriteText("\n");
  ::_exit(1);
}

}  // namespace

bool InstallFpFaultHandler() {
  struct sigaction sa {};
  sa.sa_sigaction = OnFpSignal;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  return ::sigaction(SIGFPE, &sa, nullptr) == 0;
}

}  // namespace orv
