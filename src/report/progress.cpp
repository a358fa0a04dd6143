// The line is drawn and erased with carriage returns and spaces only, which
// every terminal and console understands.
#include <csignal>
#include <cstdio>

#include "../system/files.h"
#include "progress.h"
#include "progress_platform.h"

static const int64_t FIRST_AFTER_MS = 1000;
static const int64_t EVERY_MS = 250;
// Short enough for one row of the narrowest usual terminal.
static const int LINE_SIZE = 80;

static bool watched = false; // standard output is a terminal
static int64_t total = 0;
static int64_t done = 0;
static int64_t started_ms = 0;
static int64_t due_ms = 0;
// The widest line drawn so far, which erasing covers; 0 when none shows.
static volatile sig_atomic_t shown_width = 0;

void progress_start(int64_t length) {
    watched = output_is_terminal();
    if (!watched)
        return;
    fflush(stdout); // the report comes before the line
    total = length;
    done = 0;
    started_ms = clock_ms();
    due_ms = started_ms + FIRST_AFTER_MS;
}

// bytes in B, KiB, MiB, GiB or TiB.
static void format_size(char *text, int size, int64_t bytes) {
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) {
        snprintf(text, static_cast<size_t>(size), "%d B", static_cast<int>(bytes));
        return;
    }
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    for (; unit < 3 && value >= 1024; unit++)
        value /= 1024;
    snprintf(text, static_cast<size_t>(size), "%.1f %s", value, units[unit]);
}

static void format_time_left(char *text, int size, int64_t seconds) {
    if (seconds < 60)
        snprintf(text, static_cast<size_t>(size), "  %d s left", static_cast<int>(seconds));
    else if (seconds < 3600)
        snprintf(text, static_cast<size_t>(size), "  %d min %02d s left",
                 static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    else
        snprintf(text, static_cast<size_t>(size), "  %d h %02d min left",
                 static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60));
}

// "42%  8.4 GiB of 20.0 GiB  85.3 MiB/s  2 min 40 s left", or for an input
// of unknown length "8.4 GiB  85.3 MiB/s".
static int format_line(char *line, int size, int64_t elapsed_ms) {
    const int64_t rate = done * 1000 / elapsed_ms;
    char done_text[16], total_text[16], rate_text[16], left_text[24] = "";
    format_size(done_text, sizeof done_text, done);
    format_size(rate_text, sizeof rate_text, rate);
    if (total <= 0)
        return snprintf(line, static_cast<size_t>(size), "%s  %s/s", done_text, rate_text);
    format_size(total_text, sizeof total_text, total);
    if (rate > 0 && done <= total)
        format_time_left(left_text, sizeof left_text, (total - done + rate - 1) / rate);
    const int percent = done >= total ? 100 : static_cast<int>(done * 100 / total);
    return snprintf(line, static_cast<size_t>(size), "%3d%%  %s of %s  %s/s%s", percent, done_text,
                    total_text, rate_text, left_text);
}

// Writes to standard output at once, past its buffer, as the signal handler
// may too. The line holds no line feed, so a text mode changes nothing. It is
// only for show: a failed write is let go.
static void write_output(const char *bytes, int count) {
    file_write_all(1, reinterpret_cast<const unsigned char *>(bytes), count);
}

// A shorter line is padded with spaces over the rest of a longer one.
static void draw(int64_t elapsed_ms) {
    char line[LINE_SIZE + 1];
    line[0] = '\r';
    int width = format_line(line + 1, LINE_SIZE, elapsed_ms);
    if (width < 0)
        return;
    if (width > LINE_SIZE - 1)
        width = LINE_SIZE - 1;
    while (width < shown_width)
        line[1 + width++] = ' ';
    write_output(line, 1 + width);
    shown_width = width;
}

void progress_update(int count) {
    if (!watched)
        return;
    done += count;
    const int64_t now = clock_ms();
    if (now < due_ms)
        return;
    due_ms = now + EVERY_MS;
    draw(now - started_ms);
}

void progress_erase() {
    static const char blank[] = "\r"
                                "                                        " // 40 blanks
                                "                                        ";
    static_assert(sizeof blank > LINE_SIZE, "a carriage return and blanks over the widest line");
    const int width = shown_width;
    if (width == 0)
        return;
    shown_width = 0;
    write_output(blank, 1 + width);
    write_output("\r", 1);
}
