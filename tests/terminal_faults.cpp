// Preloaded into the program to make a signal land where no person can time
// it: XALTEP_STOP_AFTER_ECHO=1 raises SIGTSTP right after the first call that
// sets a terminal's settings with echo on, the restore at the end of the
// first hidden line, as a Ctrl-Z typed at that moment would.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <termios.h>

using SetCall = int (*)(int, int, const struct termios *);

extern "C" int tcsetattr(int fd, int when, const struct termios *settings) {
    static auto real = reinterpret_cast<SetCall>(dlsym(RTLD_NEXT, "tcsetattr"));
    static bool raised = false;
    int result = real(fd, when, settings);
    const char *set = getenv("XALTEP_STOP_AFTER_ECHO");
    if (!raised && (settings->c_lflag & ECHO) && set != nullptr && strcmp(set, "1") == 0) {
        raised = true;
        raise(SIGTSTP);
    }
    return result;
}
