// The key and the data are wiped on the way out: by fail_exit, which every
// run but the usage ends in.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "app/end.h"
#include "cipher/cipher.h"

static bool all_zero(const unsigned char *bytes, size_t size) {
    for (size_t i = 0; i < size; i++)
        if (bytes[i] != 0)
            return false;
    return true;
}

static void fill_secrets() {
    memset(key_buf, 'K', sizeof key_buf);
    memset(key_line, 'L', sizeof key_line);
    memset(data_buf, 'D', sizeof data_buf);
}

TEST(Wipe, ClearsEveryByteAndNothingAround) {
    unsigned char bytes[64];
    memset(bytes, 0xA5, sizeof bytes);
    wipe(bytes + 8, 48);
    EXPECT_TRUE(all_zero(bytes + 8, 48));
    for (int i : {0, 7, 56, 63})
        EXPECT_EQ(bytes[i], 0xA5) << i;
}

TEST(Wipe, SecretsAreTheBuffersWhole) {
    fill_secrets();
    wipe_secrets();
    EXPECT_TRUE(all_zero(key_buf, sizeof key_buf));
    EXPECT_TRUE(all_zero(key_line, sizeof key_line)) << "the key's line as read";
    EXPECT_TRUE(all_zero(data_buf, sizeof data_buf));
}

// A buffer of a module above, such as the Windows console's typed line, goes
// with the secrets; handed down twice, it counts once.
TEST(Wipe, SecretsIncludeBuffersHandedDown) {
    static unsigned char typed[5][32];
    memset(typed, 'T', sizeof typed);
    for (int i = 0; i < 4; i++)
        wipe_with_secrets(typed[i] + 8, 16);
    wipe_with_secrets(typed[0] + 8, 16);
    wipe_secrets();
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(all_zero(typed[i] + 8, 16)) << i;
        EXPECT_EQ(typed[i][7], 'T') << i;
        EXPECT_EQ(typed[i][24], 'T') << i;
    }
}

// Runs at exit, after fail_exit has done its part.
static void report_buffers() {
    fputs(all_zero(key_buf, sizeof key_buf) && all_zero(data_buf, sizeof data_buf)
              ? "buffers wiped\n"
              : "buffers NOT wiped\n",
          stderr);
    fflush(stderr);
}

TEST(WipeDeathTest, FailExitWipesBeforeTheProcessEnds) {
    for (int status : {0, 3}) {
        EXPECT_EXIT(
            {
                fill_secrets();
                atexit(report_buffers);
                fail_exit(status == 0 ? "" : "Error writing the file.\n", status);
            },
            ::testing::ExitedWithCode(status), "buffers wiped");
    }
}
