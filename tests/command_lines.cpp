// A helper for the end-to-end suite under Wine: prints the command line of
// every running Xaltep.exe, one a line in UTF-8, as the process itself keeps
// it, in its process parameters, where Task Manager and Process Explorer read it.
// With --pid each line begins with the process ID, in decimal as Task Manager
// shows it, and a blank.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tlhelp32.h>
#include <winternl.h>

static bool read_memory(HANDLE process, const void *address, void *into, size_t size) {
    SIZE_T got = 0;
    return ReadProcessMemory(process, address, into, size, &got) && got == size;
}

static bool command_line_of(DWORD pid, std::wstring &line) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (process == nullptr)
        return false;
    PROCESS_BASIC_INFORMATION basic;
    PEB peb;
    RTL_USER_PROCESS_PARAMETERS parameters;
    bool read = NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic,
                                          nullptr) == 0 &&
                read_memory(process, basic.PebBaseAddress, &peb, sizeof peb) &&
                read_memory(process, peb.ProcessParameters, &parameters, sizeof parameters);
    if (read) {
        line.assign(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
        read = read_memory(process, parameters.CommandLine.Buffer, &line[0],
                           parameters.CommandLine.Length);
    }
    CloseHandle(process);
    return read;
}

int main(int argc, char **argv) {
    const bool with_pid = argc > 1 && strcmp(argv[1], "--pid") == 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 1;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"Xaltep.exe") != 0)
            continue;
        std::wstring line;
        if (!command_line_of(entry.th32ProcessID, line))
            continue; // it ended meanwhile
        if (with_pid)
            printf("%lu ", static_cast<unsigned long>(entry.th32ProcessID));
        char utf8[4 * 32768];
        int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8,
                                       sizeof utf8, nullptr, nullptr);
        fwrite(utf8, 1, static_cast<size_t>(size), stdout);
        fputc('\n', stdout);
    }
    CloseHandle(snapshot);
    return 0;
}
