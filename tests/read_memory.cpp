// A helper for the tests under Wine: looks for a text in the writable memory
// of a running process, as a memory scanner run by the same user could.
// Arguments: the process ID and the text. The text is looked for as its bytes
// and as UTF-16. Each place it is found prints a line, "found" with the form,
// the address and the kind of memory; then "scanned N bytes". Status 1 when
// the process cannot be opened or nothing of it could be read.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const DWORD WRITABLE =
    PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

static const char *kind(DWORD type) {
    return type == MEM_IMAGE ? "image" : type == MEM_MAPPED ? "mapped" : "private";
}

// Reports every place of pattern in bytes, which begin at address.
static void search(const std::string &bytes, const std::string &pattern, const char *form,
                   const char *base, const MEMORY_BASIC_INFORMATION &region) {
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), pattern.begin(), pattern.end())) != bytes.end(); ++at)
        printf("found %s at %p (%s memory, allocated at %p)\n", form,
               static_cast<const void *>(base + (at - bytes.begin())), kind(region.Type),
               region.AllocationBase);
}

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    const DWORD pid = static_cast<DWORD>(strtoul(argv[1], nullptr, 10));
    const std::string text = argv[2];
    std::string wide;
    for (char c : text)
        wide += std::string{c, '\0'}; // ASCII texts only
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (process == nullptr)
        return 1;
    unsigned long long scanned = 0;
    MEMORY_BASIC_INFORMATION region;
    const char *address = nullptr;
    while (VirtualQueryEx(process, address, &region, sizeof region) == sizeof region) {
        const char *base = static_cast<const char *>(region.BaseAddress);
        if (region.State == MEM_COMMIT && (region.Protect & WRITABLE) &&
            !(region.Protect & PAGE_GUARD)) {
            std::string bytes(region.RegionSize, '\0');
            SIZE_T got = 0;
            if (ReadProcessMemory(process, base, &bytes[0], region.RegionSize, &got) || got > 0) {
                bytes.resize(got);
                scanned += got;
                search(bytes, text, "bytes", base, region);
                search(bytes, wide, "UTF-16", base, region);
            }
        }
        const char *next = base + region.RegionSize;
        if (next <= address)
            break;
        address = next;
    }
    CloseHandle(process);
    printf("scanned %llu bytes\n", scanned);
    return scanned > 0 ? 0 : 1;
}
