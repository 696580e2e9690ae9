#pragma once
// The floating-point fault handler. Floating-point traps stay masked on this
// platform, so ordinary computation never signals; what still arrives as the
// floating-point signal (an integer division by zero) cannot be resumed.
namespace orv {

// The name shown for a fault code: 129 "FPE_INVALID" ... 140
// "FPE_EXPLICITGEN", else "Error: Unknown floating point exception type".
const char* FpFaultText(int code);
// The fault code of the system's signal detail (si_code of the signal).
int FpFaultCodeOf(int systemCode);
// Installs the handler; false when the system refused it (the caller shows
// "Couldn't Install Signal Handler" and starts anyway).
bool InstallFpFaultHandler();

}  // namespace orv
