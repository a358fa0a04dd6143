/*
 * Gives the default identity path from XDG_CONFIG_HOME or HOME, makes the folders above a path one
 * level at a time, and creates or removes the key file itself. open with O_CREAT makes no folders,
 * so file_create_private finds its folder only once make_folders_of has made it.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "key_place.h"

const char DEFAULT_IDENTITY_SHOWN[] = "~/.config/xaltep/identity.txt";

bool default_identity_path(name_char *path, int size) {
    const char *config = getenv("XDG_CONFIG_HOME");
    // a relative value is to be ignored, as the XDG rules say
    if (config != nullptr && config[0] == '/')
        return snprintf(path, static_cast<size_t>(size), "%s/xaltep/identity.txt", config) < size;
    const char *home = getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return false;
    return snprintf(path, static_cast<size_t>(size), "%s/.config/xaltep/identity.txt", home) < size;
}

bool make_folders_of(const name_char *path) {
    char folder[NAME_BUF_SIZE];
    const size_t length = strlen(path);
    if (length >= sizeof folder)
        return false;
    memcpy(folder, path, length + 1);
    char *last = strrchr(folder, '/');
    // No slash, or only the root's, as in "/identity.txt": there is no folder to make.
    if (last == nullptr || last == folder)
        return true;
    *last = 0;
    // The search starts past the first character, so a leading '/' never asks mkdir for an empty
    // name. For "/a/b/c.txt", cut to "/a/b", the loop makes "/a" and then "/a/b". EEXIST counts as
    // made, and a folder that exists keeps its own mode.
    for (char *at = folder + 1;; at++) {
        if (*at != '/' && *at != 0)
            continue;
        const char was = *at;
        *at = 0;
        if (mkdir(folder, 0700) != 0 && errno != EEXIST)
            return false;
        if (was == 0)
            return true;
        *at = was;
    }
}

int file_create_private(const name_char *name) {
    // O_EXCL fails on any existing name, O_NOFOLLOW refuses a final symbolic link, and O_CLOEXEC
    // keeps the descriptor from programs this one starts. The umask can only take bits away from
    // 0600.
    return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void file_remove_created(const name_char *name) {
    unlink(name);
}
