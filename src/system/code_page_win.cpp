#include "code_page_win.h"
#include "code_page.h"

static unsigned refused_page = 0;

unsigned refused_code_page() {
    return refused_page;
}

void forget_refusal() {
    refused_page = 0;
}

// UTF-8 and UTF-7 hold every character and take neither the flag nor the
// question.
int text_to_code_page(UINT page, const wchar_t *text, int length, char *bytes, int size) {
    const bool checked = page != CP_UTF8 && page != CP_UTF7;
    BOOL used_default = FALSE;
    int written = WideCharToMultiByte(page, checked ? WC_NO_BEST_FIT_CHARS : 0, text, length, bytes,
                                      size, nullptr, checked ? &used_default : nullptr);
    if (used_default) {
        refused_page = page;
        return -1;
    }
    return written == 0 && length != 0 ? -1 : written;
}
