// --help, -h and --version (and /? on Windows) as the only argument, when no
// file has that name: no key is asked for and no file is touched. A file of
// that name is still a file, and so is the first of two arguments.
#include "e2e_support.h"
#include "launcher.h"

class Options : public Folder {
  protected:
    RunResult run(const std::vector<std::string> &args, const std::string &input = "") {
        RunResult r = run_program(dir, args, input);
        expect_standard_error(r);
        return r;
    }
};

// A test name for an option: letters only, as test names must be.
static std::string option_test_name(const ::testing::TestParamInfo<std::string> &info) {
    if (info.param == "/?")
        return "SlashQuestion";
    if (info.param == "/h")
        return "SlashH";
    if (info.param == "/help")
        return "SlashHelp";
    if (info.param == "-h")
        return "H";
    return info.param == "--help" ? "Help" : "Version";
}

class HelpOption : public Options, public ::testing::WithParamInterface<std::string> {};

TEST_P(HelpOption, ShowsUsageKeysNamesAndStatuses) {
    if (GetParam()[0] == '/' && runs_natively())
        GTEST_SKIP() << GetParam() << " asks for help on Windows only";
    RunResult r = run({GetParam()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(usage_lines() + "\n", 0), 0u) << r.out;
    for (const char *fact : {"second argument", "asked for twice", ".kmr",
                             "Exit status: 0 done, 1 usage shown, 2 key error, 3 file error.\n"})
        EXPECT_NE(r.out.find(fact), std::string::npos) << fact << " in\n" << r.out;
    const std::string more = runs_natively() ? "man xaltep" : "README.txt";
    const size_t more_at = r.out.find(more);
    EXPECT_NE(more_at, std::string::npos) << r.out;
    // It ends with the cipher's weakness, after the pointer to the rest.
    const size_t warning = r.out.rfind("\nWeak cipher: anyone who has the encrypted file");
    ASSERT_NE(warning, std::string::npos) << r.out;
    EXPECT_GT(warning, more_at);
    EXPECT_NE(r.out.find("can compute the key", warning), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("password you use anywhere else.\n", warning), std::string::npos);
    EXPECT_EQ(r.out.back(), '\n');
    // Every line fits a console of 80 columns without wrapping.
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << r.out.substr(start, end - start);
    EXPECT_EQ(r.out.find("Enter the key"), std::string::npos);
    EXPECT_TRUE(names_in(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Spellings, HelpOption,
                         ::testing::Values("--help", "-h", "/?", "/h", "/help"), option_test_name);

TEST_F(Options, VersionIsNameAndNumber) {
    RunResult r = run({"--version"}, "key\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, program_name() + " " XALTEP_VERSION "\n");
    EXPECT_TRUE(names_in(dir).empty());
}

// Natively /? is a name like any other: the key is asked for.
TEST_F(Options, SlashQuestionIsAFileNameOutsideWindows) {
    if (!runs_natively())
        GTEST_SKIP() << "on Windows /? asks for help";
    RunResult r = run({"/?"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "Enter the key: " + KEY_ERROR);
}

class OptionNamedFile : public Options, public ::testing::WithParamInterface<std::string> {};

TEST_P(OptionNamedFile, IsEncrypted) {
    write(GetParam(), "plain");
    RunResult r = run({GetParam()}, "secret\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Enter the key: " + report(GetParam(), GetParam() + ".kmr", false));
    EXPECT_EQ(read(GetParam() + ".kmr"), model_encrypt("plain", "secret"));
}

INSTANTIATE_TEST_SUITE_P(Names, OptionNamedFile, ::testing::Values("--help", "-h", "--version"),
                         option_test_name);

// After "--" the first argument is a file, whatever it is spelled as: a
// missing one is a read error.
TEST_F(Options, AfterTwoDashesAnOptionsSpellingIsAFile) {
    for (const char *option : {"--help", "--version"}) {
        RunResult r = run({"--", option, "key"});
        EXPECT_EQ(r.status, 3) << option;
        EXPECT_EQ(r.out, READ_ERROR) << option;
        EXPECT_EQ(r.err,
                  cause_line(option, system_cause("No such file or directory", FILE_NOT_FOUND)));
    }
    EXPECT_TRUE(names_in(dir).empty());
}
