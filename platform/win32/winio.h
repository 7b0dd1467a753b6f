// The WinIo library's interface as pinsmith-win32 uses it, declared here from
// its documented calling convention and types (no header or import library of
// that library is used). Any WINIO.dll that exports these four functions under
// their plain names works: a real WinIo DLL with its driver for real ports, or
// the project's own, which puts the bench behind them (platform/win32/winio/).
//
// The program imports the four by name at load time. The fifth function is the
// project's own DLL's only addition: the program looks it up when it starts
// and runs without it.
#pragma once

#include <windows.h>

#ifdef PINSMITH_WINIO_EXPORTS
// A DLL that defines them exports them through its .def file, undecorated.
#define PINSMITH_WINIO_API extern "C"
#else
#define PINSMITH_WINIO_API extern "C" __declspec(dllimport)
#endif

// True when port access is available for the rest of the run.
PINSMITH_WINIO_API bool __stdcall InitializeWinIo();
PINSMITH_WINIO_API void __stdcall ShutdownWinIo();
// One access of `size` bytes (the program passes 1); the value in the low bits.
PINSMITH_WINIO_API bool __stdcall GetPortVal(WORD port, DWORD* value, BYTE size);
PINSMITH_WINIO_API bool __stdcall SetPortVal(WORD port, DWORD value, BYTE size);

// The bench clock hand-over, exported by the project's DLL only: the program
// is about to wait `ms` milliseconds. The bench adds them to its clock; the
// result says whether the program must really sleep through them (false for
// the bench item wait=none).
#define PINSMITH_BENCH_WAIT_NAME "PinsmithBenchWait"
typedef BOOL(__stdcall* PinsmithBenchWaitFunction)(DWORD ms);
