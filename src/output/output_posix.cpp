// The output on POSIX. A replaceable output is written to an unnamed file in
// the output's directory (O_TMPFILE), which a killed run leaves nowhere, and
// linked in under the name at the end. Where the file system has no unnamed
// files, a hidden file beside the output takes its place and is renamed; its
// short form stands in where the output's name leaves no room for the long
// one. A symbolic link's target is replaced so, in its own directory. An
// output that must be written in place is written to such a temporary first,
// or where none can be made beside it to an unnamed file in $TMPDIR or /tmp,
// and copied into the existing file only when complete, so that a failed run
// leaves it as it was.
// What the run wrote is removed by names saved beforehand, with only
// async-signal-safe calls, so that the interrupt handler can remove it too.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "../system/files.h"
#include "../system/interrupts.h"
#include "output.h"
#include "output_name.h"
#include "output_platform.h"

// What a failure or an interrupt removes: the hidden temporary, the output by
// its own name, or both while a complete output is copied in place.
enum Removal { REMOVE_NOTHING = 0, REMOVE_OUTPUT = 1, REMOVE_TEMP = 2 };

static char out_path[NAME_BUF_SIZE];
// The file a symbolic link as the output leads to, when that file is replaced.
static char target_path[NAME_BUF_SIZE];
// The name the temporary replaces: out_path, or target_path.
static const char *replaced_path = out_path;
// The hidden temporary's name; room for the output's name and a prefix and suffix.
static char temp_path[NAME_BUF_SIZE + 40];
static bool unnamed = false; // out_fd is an unnamed temporary
static bool output_existed = false;
// The file the temporary replaces, as the output's open found it.
static struct stat replaced_st;
// The existing output, open for writing, when the complete output is copied
// into it at the end; -1 otherwise.
static int place_fd = -1;
static struct stat place_st;
// The names and the identity are set while the interrupts are held back.
static volatile sig_atomic_t removal = REMOVE_NOTHING;
static dev_t output_dev;
static ino_t output_ino;

// The output's own name is removed only while it still names the file this
// run created or wrote, and only when that is a plain file.
static void remove_written() {
    int what = removal;
    removal = REMOVE_NOTHING;
    struct stat st;
    if (what & REMOVE_TEMP)
        unlink(temp_path);
    if ((what & REMOVE_OUTPUT) && lstat(out_path, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == output_dev && st.st_ino == output_ino)
        unlink(out_path);
}

static bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The output written in place is removed by its name if the run fails, while
// the name still leads to the file st describes; called with the interrupts
// held back.
static void remove_on_failure(const struct stat &st) {
    output_dev = st.st_dev;
    output_ino = st.st_ino;
    removal = removal | REMOVE_OUTPUT;
}

// Names the hidden temporary for the attempt-th try, in its long or short
// form. False when the name does not fit.
static bool name_temp(bool short_form, int attempt) {
    return form_temp_name(replaced_path, temp_path, sizeof temp_path,
                          static_cast<unsigned long>(getpid()), static_cast<unsigned>(attempt),
                          short_form);
}

// Makes a file under a hidden name beside the replaced one with make (a
// descriptor or 0, or -1 with errno telling), trying the names in turn: a
// name taken is passed over, and where the long form does not fit the file
// system's names, the short form follows. So that a kill never leaves a
// partial file under the output's own name, the output takes it only when no
// hidden name can be made at all.
static int make_hidden(int (*make)()) {
    for (bool short_form : {false, true})
        for (int attempt = 0; attempt < 100 && name_temp(short_form, attempt); attempt++) {
            int made = make();
            if (made != -1 || (errno != EEXIST && errno != ENAMETOOLONG))
                return made;
            if (errno == ENAMETOOLONG)
                break;
        }
    return -1;
}

// Creates the hidden temporary under temp_path, with the mode temp_mode; the
// interrupts are held back until it is registered for removal.
static mode_t temp_mode;
static int create_at_temp_path() {
    interrupts_hold(true);
    int fd = open(temp_path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, temp_mode);
    if (fd != -1)
        removal = REMOVE_TEMP;
    int error = errno;
    interrupts_hold(false);
    errno = error;
    return fd;
}

static int create_named_temp(mode_t mode) {
    temp_mode = mode;
    return make_hidden(create_at_temp_path);
}

// A new file in the directory of the name it replaces, unnamed where the file
// system allows; open for reading too, for a copy in place.
static int create_temp(mode_t mode) {
    int dir_len = static_cast<int>(folders_length(replaced_path));
    snprintf(temp_path, sizeof temp_path, "%.*s", dir_len, replaced_path);
    int fd = open(dir_len ? temp_path : ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    unnamed = fd != -1;
    return unnamed ? fd : create_named_temp(mode);
}

// An unnamed file where temporaries go, $TMPDIR or else /tmp, for an output
// that no temporary can be made beside and that gets it copied in: private
// to the user (0600), and gone with the process, however it ends.
static int create_temp_elsewhere() {
    const char *folder = getenv("TMPDIR");
    int fd = -1;
    if (folder != nullptr && folder[0] != '\0')
        fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd == -1)
        fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    unnamed = fd != -1;
    return fd;
}

static void drop_temp(int fd) {
    close(fd);
    interrupts_hold(true);
    remove_written();
    interrupts_hold(false);
    unnamed = false;
}

// Gives the temporary the existing output's extended attributes, which hold
// its access control list among others. False when any cannot be copied.
static char attribute_names[65536];
static char attribute_value[65536];
static bool copy_attributes(int from, int to) {
    ssize_t list = flistxattr(from, attribute_names, sizeof attribute_names);
    if (list < 0)
        return errno == ENOTSUP;
    for (ssize_t at = 0; at < list; at += static_cast<ssize_t>(strlen(attribute_names + at)) + 1) {
        const char *name = attribute_names + at;
        ssize_t size = fgetxattr(from, name, attribute_value, sizeof attribute_value);
        if (size < 0 || fsetxattr(to, name, attribute_value, static_cast<size_t>(size), 0) != 0)
            return false;
    }
    return true;
}

// The existing output's owner, group, mode and extended attributes, given to
// the temporary; false when the temporary cannot have all of them.
static bool take_over_attributes(int output, const struct stat &out_st, int temp) {
    struct stat st;
    if (fstat(temp, &st) != 0)
        return false;
    if ((st.st_uid != out_st.st_uid || st.st_gid != out_st.st_gid) &&
        fchown(temp, out_st.st_uid, out_st.st_gid) != 0)
        return false;
    if (fchmod(temp, out_st.st_mode & 07777) != 0 || !copy_attributes(output, temp))
        return false;
    return fstat(temp, &st) == 0 && st.st_uid == out_st.st_uid && st.st_gid == out_st.st_gid &&
           st.st_mode == out_st.st_mode;
}

// An existing plain file written in place when no temporary can be made
// anywhere, not emptied yet: that waits for the output's first change.
static bool empty_pending = false;
static struct stat in_place_st;

// Writing in place when no temporary can be made anywhere: nothing changes
// until the first block is written, so that a run that ends before (a wrong
// key the person keeps back, a failed read) leaves the file as it was.
static int write_in_place(int fd, const struct stat &st) {
    empty_pending = S_ISREG(st.st_mode);
    in_place_st = st;
    return fd;
}

bool output_written_in_place() {
    return empty_pending;
}

// The output written in place is emptied at its first change, after the
// same-file check, and an empty one is left as it is (on ext4, truncating to
// zero marks a file for a flush of everything written when it is closed, a
// tenth of a second or more for 1 GiB). From here the name is removed if the
// run fails.
bool begin_in_place() {
    if (!empty_pending)
        return true;
    empty_pending = false;
    interrupts_hold(true);
    struct stat st, named;
    bool usable = fstat(out_fd, &st) == 0 && (st.st_size == 0 || ftruncate(out_fd, 0) == 0);
    int error = errno;
    if (usable && lstat(out_path, &named) == 0 && S_ISREG(named.st_mode) &&
        same_file(named, in_place_st))
        remove_on_failure(in_place_st);
    interrupts_hold(false);
    errno = error;
    if (!usable)
        note_cause(OUTPUT_FILE);
    return usable;
}

// A new output, which may be a private file decrypted, is no more readable
// than its input: the input's permission bits and read and write for the
// owner, less the umask, as cp gives a copy. A name that is a symbolic link
// leading nowhere is refused rather than followed to create its target.
static int open_new(const struct stat &in_st) {
    mode_t mode = (in_st.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) | S_IRUSR | S_IWUSR;
    struct stat named;
    if (lstat(out_path, &named) == 0)
        return -1;
    int fd = create_temp(mode);
    if (fd != -1)
        return fd;
    interrupts_hold(true);
    fd = open(out_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    struct stat st;
    if (fd != -1 && fstat(fd, &st) == 0)
        remove_on_failure(st);
    interrupts_hold(false);
    return fd;
}

// The name /proc gives a descriptor, in a buffer the next call overwrites:
// any user may open or link the file through it, and reading it as a link
// gives the file's path.
static const char *proc_path(int fd) {
    static char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return path;
}

// The name a temporary can replace the opened output st under: the output's
// own name when that is the plain file, the path of the file a symbolic link
// leads to. Null when neither leads to it any more.
static const char *name_to_replace(int fd, const struct stat &st) {
    struct stat named;
    if (lstat(out_path, &named) != 0)
        return nullptr;
    if (S_ISREG(named.st_mode))
        return same_file(named, st) ? out_path : nullptr;
    ssize_t length = readlink(proc_path(fd), target_path, sizeof target_path);
    if (!S_ISLNK(named.st_mode) || length <= 0 ||
        length >= static_cast<ssize_t>(sizeof target_path))
        return nullptr;
    target_path[length] = '\0';
    return lstat(target_path, &named) == 0 && S_ISREG(named.st_mode) && same_file(named, st)
               ? target_path
               : nullptr;
}

// The existing output is opened for writing, without emptying it, before
// anything else: what cannot be written in place is not replaced either. A
// FIFO's open waits for a reader, and an interrupt ends that wait. A plain
// file with a single name, at the output's name or at the end of a symbolic
// link, is replaced by a temporary; any other plain file is written to a
// temporary beside the output's name, or else elsewhere, which is copied into
// it at the end.
int open_output(const char *name, int in_fd) {
    replaced_path = out_path; // nothing of an output opened before stays
    unnamed = false;
    output_existed = false;
    empty_pending = false;
    struct stat in_st, out_st;
    if (fstat(in_fd, &in_st) != 0 || strlen(name) >= sizeof out_path)
        return -1;
    strcpy(out_path, name);
    int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd == -1)
        return errno == ENOENT ? open_new(in_st) : -1;
    bool known = fstat(fd, &out_st) == 0;
    if (!known || same_file(in_st, out_st)) {
        note_cause(OUTPUT_FILE, known ? "the output is the input file" : nullptr);
        close(fd);
        return -1;
    }
    output_existed = true;
    if (!S_ISREG(out_st.st_mode))
        return write_in_place(fd, out_st);
    const char *replaceable = out_st.st_nlink == 1 ? name_to_replace(fd, out_st) : nullptr;
    if (replaceable != nullptr) {
        replaced_path = replaceable;
        replaced_st = out_st;
        int temp = create_temp(S_IRUSR | S_IWUSR);
        if (temp != -1 && take_over_attributes(fd, out_st, temp)) {
            close(fd);
            return temp;
        }
        if (temp != -1)
            drop_temp(temp);
        replaced_path = out_path;
    }
    int temp = create_temp(S_IRUSR | S_IWUSR);
    if (temp == -1)
        temp = create_temp_elsewhere();
    if (temp == -1)
        return write_in_place(fd, out_st);
    place_fd = fd;
    place_st = out_st;
    return temp;
}

int open_standard_output() {
    replaced_path = out_path;
    unnamed = false;
    empty_pending = false;
    output_existed = true;
    return fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
}

// A new output's folder, which the output and its temporary are made in.
static bool folder_writable(const char *name) {
    int dir_len = static_cast<int>(folders_length(name));
    char folder[NAME_BUF_SIZE];
    snprintf(folder, sizeof folder, "%.*s", dir_len, name);
    return access(dir_len ? folder : ".", W_OK | X_OK) == 0;
}

bool check_output(const char *name, int in_fd) {
    struct stat named, in_st, out_st;
    if (lstat(name, &named) != 0)
        return errno == ENOENT && folder_writable(name);
    if (stat(name, &out_st) != 0)
        return false; // a symbolic link that leads nowhere
    if (!S_ISREG(out_st.st_mode))
        return true;
    int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd == -1)
        return false;
    bool same = fstat(in_fd, &in_st) == 0 && same_file(in_st, out_st);
    close(fd);
    if (same)
        note_cause(OUTPUT_FILE, "the output is the input file");
    return !same;
}

// Links the unnamed temporary in under path; /proc names it for any user,
// while a link from the descriptor itself needs a privilege. A name taken or
// too long fails either way, and keeps its errno.
static bool link_unnamed(const char *path) {
    if (linkat(AT_FDCWD, proc_path(out_fd), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0)
        return true;
    return errno != EEXIST && errno != ENAMETOOLONG &&
           linkat(out_fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0;
}

// Gives the unnamed temporary the hidden name temp_path, registered for
// removal; called with the interrupts held back.
static int link_at_temp_path() {
    if (!link_unnamed(temp_path))
        return -1;
    removal = REMOVE_TEMP;
    return 0;
}

// Closes the written output, which is where some file systems (NFS, SMB,
// FUSE) report a failed write; errno tells the cause.
static bool close_output() {
    int fd = out_fd;
    out_fd = -1;
    return close(fd) == 0;
}

// A name taken since the output was opened is another program's file: kept.
static bool name_taken() {
    if (errno == EEXIST)
        note_cause(OUTPUT_FILE, TAKEN_MEANWHILE);
    return false;
}

// Renames the hidden temporary over the file the output's open found, only
// while the name still leads to that file; a file swapped in meanwhile is
// kept, and a name another program freed is said so. Between the look and
// the rename another program could still swap it: no call renames over one
// file only.
static bool rename_over_opened() {
    struct stat named;
    if (lstat(replaced_path, &named) != 0) {
        if (errno == ENOENT)
            note_cause(OUTPUT_FILE, REMOVED_MEANWHILE);
        return false;
    }
    if (!same_file(named, replaced_st)) {
        errno = EEXIST;
        return name_taken();
    }
    return rename(temp_path, replaced_path) == 0;
}

// After a link gave the complete output its name, the hidden name goes. One
// that cannot go fails the run with its cause, and the output's new name is
// then the failed run's to remove, so that no file keeps two names.
static bool remove_hidden_name() {
    if (unlink(temp_path) == 0) {
        removal = removal & ~REMOVE_TEMP;
        return true;
    }
    int error = errno;
    struct stat st;
    if (lstat(temp_path, &st) == 0)
        remove_on_failure(st);
    errno = error;
    return false;
}

// Gives the hidden temporary the new output's name, which must still be
// free: renameat2 refuses a name taken; where the file system lacks it
// (EINVAL, ENOSYS: FUSE, SMB, vboxsf), a link does, and the hidden name is
// then removed. Where it has no links either (EPERM), a look at the name
// comes before a plain rename: another program could still take the name
// between the two, and would lose its file.
static bool rename_to_free_name() {
    if (renameat2(AT_FDCWD, temp_path, AT_FDCWD, out_path, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return name_taken();
    if (link(temp_path, out_path) == 0)
        return remove_hidden_name();
    if (errno != EPERM)
        return name_taken();
    struct stat named;
    if (lstat(out_path, &named) == 0) {
        errno = EEXIST;
        return name_taken();
    }
    return errno == ENOENT && rename(temp_path, out_path) == 0;
}

// Puts the hidden temporary in place: over the output that was opened, or
// under a name that was free.
static bool rename_temp() {
    return output_existed ? rename_over_opened() : rename_to_free_name();
}

// A new output is linked in directly, and removed by its name if its close
// fails; the link fails on a name another program took meanwhile. An unnamed
// temporary cannot replace a file, so over an existing output it is first
// given a hidden name, then closed, then renamed over the output. A kill
// between the link and the rename leaves that hidden name.
static bool put_unnamed_in_place() {
    if (!output_existed) {
        if (!link_unnamed(out_path))
            return name_taken();
        struct stat st;
        if (fstat(out_fd, &st) == 0)
            remove_on_failure(st);
        return close_output();
    }
    return make_hidden(link_at_temp_path) != -1 && close_output() && rename_over_opened();
}

// The copy's first change to the output, its first write, made with the
// interrupts held back: from the first byte that reaches the output, a failure
// or an interrupt removes the output by its own name, as a failed write in
// place does; before it, every name keeps the older bytes.
static bool write_first(const unsigned char *bytes, int count) {
    if (count == 0)
        return true;
    interrupts_hold(true);
    int put = file_write(place_fd, bytes, count);
    int error = errno;
    if (put > 0)
        remove_on_failure(place_st);
    interrupts_hold(false);
    errno = error;
    if (put <= 0) {
        note_write_failure(put);
        return false;
    }
    return write_all(place_fd, bytes + put, count - put);
}

// The copy's last steps, with the interrupts held back from here to the end
// of the run: the length set, which is the first change to an output that
// becomes empty, and the close.
static bool finish_copy(off_t length) {
    interrupts_hold(true);
    if (ftruncate(place_fd, length) != 0)
        return false;
    remove_on_failure(place_st);
    int fd = place_fd;
    place_fd = -1;
    return close(fd) == 0;
}

// Runs copying into one output take turns (the lock ends with the close), so
// that the output is one run's, whole.
static bool copy_from(int reader, off_t length) {
    while (flock(place_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    int got = file_read(reader, data_buf, CHUNK_SIZE);
    if (got < 0 || !write_first(data_buf, got))
        return false;
    while ((got = file_read(reader, data_buf, CHUNK_SIZE)) != 0)
        if (got < 0 || !write_all(place_fd, data_buf, got))
            return false;
    return finish_copy(length);
}

// A hidden temporary loses its name once the copy holds it open for reading,
// before the output is touched: a complete copy, plain text after a
// decryption, is never left under it, and a name that cannot be removed fails
// the run with the older output whole.
static bool unlink_temp() {
    if (!(removal & REMOVE_TEMP))
        return true;
    interrupts_hold(true);
    bool gone = unlink(temp_path) == 0;
    int error = errno;
    if (gone)
        removal = removal & ~REMOVE_TEMP;
    interrupts_hold(false);
    errno = error;
    return gone;
}

// Copies the complete temporary into the existing output from its start, then
// sets the length: the file keeps its inode, its names, owner, mode and access
// rules. The temporary is read through a descriptor of its own, so that the
// written one is closed, and its close checked, before the output is touched.
static bool copy_in_place() {
    off_t length = lseek(out_fd, 0, SEEK_CUR);
    int reader = length < 0 ? -1 : open(proc_path(out_fd), O_RDONLY | O_CLOEXEC);
    bool done = reader != -1 && unlink_temp() && close_output() && copy_from(reader, length);
    int error = errno; // the cause, kept past the reader's close
    if (reader != -1)
        close(reader);
    errno = error;
    return done;
}

// Puts the complete temporary in place, or closes the output written in place.
static bool put_in_place() {
    if (unnamed)
        return put_unnamed_in_place();
    if (removal & REMOVE_TEMP)
        return close_output() && rename_temp();
    return close_output();
}

// A copy in place runs with the interrupts handled up to its last steps; the
// rest with them held back, and they stay held back once the output is in
// place: an interrupt in that last instant is ignored, and the run ends with
// the complete output.
bool output_complete() {
    const bool copied = place_fd != -1;
    bool done = copied ? copy_in_place() : begin_in_place();
    interrupts_hold(true);
    if (done && !copied)
        done = put_in_place();
    if (!done) {
        note_cause(OUTPUT_FILE);
        return false;
    }
    removal = REMOVE_NOTHING;
    return true;
}

void output_discard() {
    if (out_fd != -1)
        close(out_fd);
    out_fd = -1;
    if (place_fd != -1)
        close(place_fd);
    place_fd = -1;
    remove_written();
}
