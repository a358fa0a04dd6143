// The Windows output module in the test's own process, under Wine: how the
// finished output takes its name when the system's replacement fails, when
// another file took the name meanwhile, and when another program holds the
// older output without letting it be deleted. What each case leaves in the
// folder, byte for byte, and the cause it notes.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/output.h"
#include "output/output_win.h"
#include "report/cause.h"
#include "report/system_errors.h"
#include "system/files.h"

static const std::string OLDER = "the older output";
static const std::string NEW = "the new output, complete";
static const std::string THEIRS = "another program's file";
static const std::string TAKEN =
    "another program put a file under the output's name meanwhile: kept";

class WindowsOutput : public ::testing::Test {
  protected:
    wchar_t before[MAX_PATH];
    int in_fd = -1;

    // A folder of its own, made the current one: the names are relative.
    void SetUp() override {
        wchar_t temp[MAX_PATH], folder[MAX_PATH];
        ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
        ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
        swprintf(folder, MAX_PATH, L"%lsxaltep-output-%lu-%lu", temp, GetCurrentProcessId(),
                 GetTickCount());
        ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
        ASSERT_TRUE(SetCurrentDirectoryW(folder));
        write_file(L"in", "the input");
        in_fd = file_open_input(L"in");
        ASSERT_NE(in_fd, -1);
        name_files(L"in", L"out");
        forget_cause();
    }

    void TearDown() override {
        output_discard();
        file_close(in_fd);
        wchar_t folder[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, folder);
        for (const std::wstring &name : names())
            if (!DeleteFileW(name.c_str()))
                RemoveDirectoryW(name.c_str());
        SetCurrentDirectoryW(before);
        RemoveDirectoryW(folder);
    }

    static void write_file(const wchar_t *name, const std::string &bytes) {
        HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        ASSERT_EQ(written, bytes.size());
    }

    static std::string read_file(const std::wstring &name) {
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return "(cannot be read)";
        char bytes[256];
        DWORD got = 0;
        ReadFile(file, bytes, sizeof bytes, &got, nullptr);
        CloseHandle(file);
        return std::string(bytes, got);
    }

    // Every name in the folder, sorted.
    static std::vector<std::wstring> names() {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW(L"*", &entry);
        if (search == INVALID_HANDLE_VALUE)
            return found;
        do
            if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0)
                found.push_back(entry.cFileName);
        while (FindNextFileW(search, &entry));
        FindClose(search);
        std::sort(found.begin(), found.end());
        return found;
    }

    // The output opened and written whole, ready to take its name.
    void write_output() {
        ASSERT_TRUE(output_open(L"out", in_fd, nullptr));
        ASSERT_TRUE(output_write(reinterpret_cast<const unsigned char *>(NEW.data()),
                                 static_cast<int>(NEW.size())));
    }

    static std::string cause() {
        ::testing::internal::CaptureStderr();
        print_cause();
        return ::testing::internal::GetCapturedStderr();
    }

    // What a failed output leaves: the input, and under the output's name
    // the bytes given; the cause names the output, with why.
    static void expect_left(const std::string &bytes, const std::string &why) {
        EXPECT_EQ(names(), (std::vector<std::wstring>{L"in", L"out"}));
        EXPECT_EQ(read_file(L"out"), bytes);
        EXPECT_NE(cause().find("out: " + why + "\n"), std::string::npos) << cause();
    }

    static std::string system_text(unsigned long code) {
        char text[1024];
        describe_error(code, text, sizeof text);
        return text;
    }
};

// The replaced file gone, the new one still under its temporary name, as the
// system documents ERROR_UNABLE_TO_MOVE_REPLACEMENT.
static BOOL WINAPI removes_replaced(LPCWSTR replaced, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
    DeleteFileW(replaced);
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
}

// The replaced file under another name, as ERROR_UNABLE_TO_MOVE_REPLACEMENT_2.
static BOOL WINAPI moves_replaced_aside(LPCWSTR replaced, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
    MoveFileW(replaced, L"aside");
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    return FALSE;
}

// As removes_replaced, and a folder then takes the free name.
static BOOL WINAPI removes_replaced_then_name_taken(LPCWSTR replaced, LPCWSTR, LPCWSTR, DWORD,
                                                    LPVOID, LPVOID) {
    DeleteFileW(replaced);
    CreateDirectoryW(replaced, nullptr);
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
}

// Both files keep their names, as ERROR_UNABLE_TO_REMOVE_REPLACED.
static BOOL WINAPI keeps_both(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
    SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
    return FALSE;
}

// The new output is never deleted while it is the only complete copy: where
// the older one is gone from its name, the new one takes the name, and the
// run says what happened; where even that fails it stays where it is, named
// in the cause. The older output survives wherever the system left it.
TEST_F(WindowsOutput, FailedReplacementKeepsTheOnlyCompleteCopy) {
    write_file(L"out", OLDER);
    ASSERT_NO_FATAL_FAILURE(write_output());
    EXPECT_FALSE(output_complete_replacing(removes_replaced));
    output_discard();
    expect_left(NEW, "the older output could not be replaced; the new one is under its name");
}

TEST_F(WindowsOutput, OlderOutputMovedAsideStays) {
    write_file(L"out", OLDER);
    ASSERT_NO_FATAL_FAILURE(write_output());
    EXPECT_FALSE(output_complete_replacing(moves_replaced_aside));
    output_discard();
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"aside", L"in", L"out"}));
    EXPECT_EQ(read_file(L"out"), NEW);
    EXPECT_EQ(read_file(L"aside"), OLDER);
    EXPECT_NE(cause().find("out: the older output could not be replaced and is under another "
                           "name; the new one is under its name\n"),
              std::string::npos)
        << cause();
}

TEST_F(WindowsOutput, NewOutputLeftWhereItIsWhenTheNameIsTaken) {
    write_file(L"out", OLDER);
    ASSERT_NO_FATAL_FAILURE(write_output());
    EXPECT_FALSE(output_complete_replacing(removes_replaced_then_name_taken));
    output_discard();
    const std::vector<std::wstring> left = names();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].substr(0, 5), L".out.") << "the hidden file";
    EXPECT_EQ(read_file(left[0]), NEW);
    EXPECT_TRUE(GetFileAttributesW(L"out") & FILE_ATTRIBUTE_DIRECTORY);
    const std::string hidden(left[0].begin(), left[0].end()); // ASCII
    EXPECT_NE(cause().find("out: the older output could not be replaced; the new one is left at " +
                           hidden + "\n"),
              std::string::npos)
        << cause();
}

TEST_F(WindowsOutput, ReplacementThatKeepsBothRemovesTheNewOne) {
    write_file(L"out", OLDER);
    ASSERT_NO_FATAL_FAILURE(write_output());
    EXPECT_FALSE(output_complete_replacing(keeps_both));
    output_discard();
    expect_left(OLDER, system_text(ERROR_UNABLE_TO_REMOVE_REPLACED));
}

// A file that takes the name of an output absent at its open stays, byte for
// byte, and nothing of the run's is left.
TEST_F(WindowsOutput, FileAppearedMeanwhileIsKept) {
    ASSERT_NO_FATAL_FAILURE(write_output());
    write_file(L"out", THEIRS);
    EXPECT_FALSE(output_complete());
    output_discard();
    expect_left(THEIRS, TAKEN);
}

// An existing output is replaced only while its name leads to the file that
// was opened: another file put in its place meanwhile (made beside it, so
// that it cannot be given the older file's number) is kept.
TEST_F(WindowsOutput, OtherFileUnderTheNameIsKept) {
    write_file(L"out", OLDER);
    ASSERT_NO_FATAL_FAILURE(write_output());
    write_file(L"theirs", THEIRS);
    ASSERT_TRUE(MoveFileExW(L"theirs", L"out", MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(output_complete());
    output_discard();
    expect_left(THEIRS, TAKEN);
}

// The older output removed meanwhile: its name is free, and the new output
// takes it without replacing anything.
TEST_F(WindowsOutput, OlderOutputRemovedMeanwhile) {
    write_file(L"out", OLDER);
    ASSERT_NO_FATAL_FAILURE(write_output());
    ASSERT_TRUE(DeleteFileW(L"out"));
    EXPECT_TRUE(output_complete());
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"in", L"out"}));
    EXPECT_EQ(read_file(L"out"), NEW);
}

// Held as a viewer holds a document: reading and writing shared, deleting
// not. The replacement would fail only at the end, so the check and the open
// refuse it first, with the system's words.
static HANDLE hold(const wchar_t *name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST_F(WindowsOutput, HeldOutputFoundBeforeTheWork) {
    write_file(L"out", OLDER);
    HANDLE held = hold(L"out");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string sharing = "out: " + system_text(ERROR_SHARING_VIOLATION) + "\n";
    OutputSeen seen;
    EXPECT_FALSE(output_check(L"out", in_fd, &seen));
    EXPECT_NE(cause().find(sharing), std::string::npos) << cause();
    forget_cause();
    EXPECT_FALSE(output_open(L"out", in_fd, nullptr));
    EXPECT_NE(cause().find(sharing), std::string::npos) << cause();
    output_discard();
    CloseHandle(held);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"in", L"out"}));
    EXPECT_EQ(read_file(L"out"), OLDER);
}

// Held only once the work is done: the system's words, the older output
// whole, and no file of any name left (Wine's ReplaceFileW makes a temporary
// of its own, rf*.tmp, before it finds the file held).
TEST_F(WindowsOutput, OutputHeldAtTheEndLeavesNothing) {
    write_file(L"out", OLDER);
    ASSERT_NO_FATAL_FAILURE(write_output());
    HANDLE held = hold(L"out");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(output_complete());
    output_discard();
    CloseHandle(held);
    expect_left(OLDER, system_text(ERROR_SHARING_VIOLATION));
}

// Where no temporary can be made anywhere (no hidden name fits beside the
// output in the name buffer, and the folder for temporaries is missing), the
// existing output is written in place. Nothing changes before its first
// write: a run that ends there, as when a person keeps back what a wrong key
// decrypted, leaves the older output whole under its name. A run that
// completes leaves exactly the new bytes.
TEST_F(WindowsOutput, WrittenInPlaceFromItsFirstWriteOnly) {
    const std::wstring folder(252, L'f');
    const std::wstring name = folder + L"\\out";
    const std::string older = OLDER + ", longer than the new one: " + std::string(100, 'o');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    write_file(name.c_str(), older);
    wchar_t tmp[MAX_PATH] = L"", temp[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
    GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", L"C:\\xaltep-missing-folder");
    SetEnvironmentVariableW(L"TEMP", L"C:\\xaltep-missing-folder");

    EXPECT_TRUE(output_open(name.c_str(), in_fd, nullptr));
    EXPECT_EQ(read_file(name), older) << "nothing emptied at the open";
    output_discard();
    EXPECT_EQ(read_file(name), older) << "nor removed when nothing was written";

    EXPECT_TRUE(output_open(name.c_str(), in_fd, nullptr));
    EXPECT_TRUE(output_write(reinterpret_cast<const unsigned char *>(NEW.data()),
                             static_cast<int>(NEW.size())));
    EXPECT_TRUE(output_complete());
    EXPECT_EQ(read_file(name), NEW);

    SetEnvironmentVariableW(L"TMP", tmp[0] ? tmp : nullptr);
    SetEnvironmentVariableW(L"TEMP", temp[0] ? temp : nullptr);
    DeleteFileW(name.c_str());
    RemoveDirectoryW(folder.c_str());
    EXPECT_EQ(names(), std::vector<std::wstring>{L"in"}) << "no hidden file, and no other";
}
