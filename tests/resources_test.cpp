// Xaltep.exe as Windows sees it: the version information shown under
// Properties, Details, read back with the version API, the icon Explorer
// shows, and the application manifest the loader reads.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The test is built next to Xaltep.exe.
std::wstring program_path() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], MAX_PATH);
    path.resize(length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + XALTEP_PROGRAM_NAME;
}

std::wstring widen(const std::string &ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

std::string narrow(const std::wstring &ascii) {
    return std::string(ascii.begin(), ascii.end());
}

class VersionInfo : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::wstring path = program_path();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version information, error " << GetLastError();
        data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    }
    // The value at a path of the version information, or null.
    void *value(const std::wstring &path, UINT *size) {
        void *found = nullptr;
        return VerQueryValueW(data.data(), path.c_str(), &found, size) ? found : nullptr;
    }
    std::vector<char> data;
};

TEST_F(VersionInfo, FixedPartHoldsTheProjectVersion) {
    UINT size = 0;
    auto *fixed = static_cast<VS_FIXEDFILEINFO *>(value(L"\\", &size));
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD major_minor = MAKELONG(XALTEP_VERSION_MINOR, XALTEP_VERSION_MAJOR);
    EXPECT_EQ(fixed->dwFileVersionMS, major_minor);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, major_minor);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug or pre-release flag";
}

TEST_F(VersionInfo, StringsShownInDetails) {
    struct Translation {
        WORD language, code_page;
    };
    UINT size = 0;
    auto *translations = static_cast<Translation *>(value(L"\\VarFileInfo\\Translation", &size));
    ASSERT_NE(translations, nullptr);
    ASSERT_GE(size, sizeof(Translation));
    wchar_t block[32];
    swprintf(block, 32, L"\\StringFileInfo\\%04x%04x\\", translations[0].language,
             translations[0].code_page);

    const struct {
        const wchar_t *name;
        std::wstring expected;
    } strings[] = {
        {L"FileVersion", widen(XALTEP_VERSION)},
        {L"ProductVersion", widen(XALTEP_VERSION)},
        {L"ProductName", L"Xaltep"},
        {L"FileDescription", L"Encrypts and decrypts a binary file with the Vigenere cipher"},
        {L"InternalName", L"Xaltep.exe"},
        {L"OriginalFilename", L"Xaltep.exe"},
    };
    for (const auto &s : strings) {
        UINT length = 0;
        auto *text = static_cast<const wchar_t *>(value(block + std::wstring(s.name), &length));
        ASSERT_NE(text, nullptr) << "no " << narrow(s.name);
        EXPECT_EQ(narrow(text), narrow(s.expected)) << narrow(s.name);
    }
}

BOOL CALLBACK collect_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    reinterpret_cast<std::vector<ULONG_PTR> *>(names)->push_back(
        IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : 0);
    return TRUE;
}

TEST(Manifest, OneManifestThatKeepsTheCodePageAndTheNameLimit) {
    const LPCWSTR manifest_type = MAKEINTRESOURCEW(24); // RT_MANIFEST, in its wide form
    HMODULE module = LoadLibraryExW(program_path().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "error " << GetLastError();

    // Exactly one manifest, the one the loader takes for a program: any
    // other, such as the tool chain's default, would be a second opinion.
    std::vector<ULONG_PTR> names;
    EnumResourceNamesW(module, manifest_type, collect_name, reinterpret_cast<LONG_PTR>(&names));
    EXPECT_EQ(names, std::vector<ULONG_PTR>{1});

    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), manifest_type);
    ASSERT_NE(found, nullptr);
    const char *bytes = static_cast<const char *>(LockResource(LoadResource(module, found)));
    ASSERT_NE(bytes, nullptr);
    const std::string manifest(bytes, SizeofResource(module, found));
    FreeLibrary(module);

    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
    const char *supported[] = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // Windows 10 and 11
    };
    for (const char *id : supported)
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos)
            << id;
    // Either would change how the program treats keys or names.
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);
    EXPECT_EQ(manifest.find("longPathAware"), std::string::npos);
}

// The bytes of a resource of the program, empty when it is missing.
std::string resource(HMODULE module, LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    const char *bytes = static_cast<const char *>(LockResource(LoadResource(module, found)));
    return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

TEST(Icon, FirstGroupHoldsEverySizeExplorerShows) {
    HMODULE module = LoadLibraryExW(program_path().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "error " << GetLastError();

    // One group, number 1: the first, which Explorer shows for the program
    // and which ",0" names for .kmr files and in Add/Remove Programs.
    std::vector<ULONG_PTR> groups;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14), collect_name,
                       reinterpret_cast<LONG_PTR>(&groups));
    EXPECT_EQ(groups, std::vector<ULONG_PTR>{1});

    // The group's directory (GRPICONDIR): a 6-byte header, then 14 bytes per
    // image, its width first (0 for 256) and its icon's number last.
    const std::string group = resource(module, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u);
    const auto word = [&](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(group[at]) |
                                     static_cast<unsigned char>(group[at + 1]) << 8);
    };
    EXPECT_EQ(word(2), 1u) << "an icon, not a cursor";
    const unsigned count = word(4);
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::vector<unsigned> widths;
    for (unsigned i = 0; i < count; i++) {
        const size_t entry = 6 + 14 * i;
        const unsigned width = static_cast<unsigned char>(group[entry]);
        widths.push_back(width ? width : 256);
        // The image the entry names is there, as large as the entry says.
        const std::string image =
            resource(module, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(word(entry + 12)));
        EXPECT_EQ(image.size(), word(entry + 8) | word(entry + 10) << 16)
            << "the " << width << " image";
    }
    EXPECT_EQ(widths, (std::vector<unsigned>{16, 32, 48, 256}));

    FreeLibrary(module);
}

} // namespace
