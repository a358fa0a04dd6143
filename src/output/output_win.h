// The Windows output's last step with the call that replaces an existing
// output given, so that its tests can make the system's replacement fail in
// each of the ways the system documents.
#pragma once

#include <windows.h>

// ReplaceFileW's own form.
using ReplaceCall = BOOL(WINAPI *)(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup,
                                   DWORD flags, LPVOID exclude, LPVOID reserved);

// output_complete, which is this with ReplaceFileW.
bool output_complete_replacing(ReplaceCall replace);
