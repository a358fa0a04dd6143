// The option reader called directly: what each spelling sets, where the
// names begin, which option a refusal names, and the keys spelled as options.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/options.h"
#include "name_of.h"

// A command line of the program's, held for the reader: argv[0] is the
// program, and the values the reader takes point into these names.
class CommandLine {
  public:
    explicit CommandLine(const std::vector<Name> &args) : names_(args) {
        names_.insert(names_.begin(), name_of("xaltep"));
        for (Name &n : names_)
            argv_.push_back(&n[0]);
        argv_.push_back(nullptr);
    }
    int read(OptionRefusal *refused) {
        return read_options(static_cast<int>(names_.size()), argv_.data(), refused);
    }

  private:
    std::vector<Name> names_;
    std::vector<name_char *> argv_;
};

static std::vector<Name> names_of(const std::vector<std::string> &args) {
    std::vector<Name> names;
    for (const std::string &a : args)
        names.push_back(name_of(a));
    return names;
}

static std::string text_of(const name_char *value) {
    const Name name(value);
    return std::string(name.begin(), name.end());
}

// The options as a line of letters, with the values, for comparing.
static std::string summary(const Options &o) {
    std::string s;
    s += o.encrypt ? "e" : "";
    s += o.decrypt ? "d" : "";
    s += o.never_replace ? "n" : "";
    s += o.always_replace ? "f" : "";
    s += o.quiet ? "q" : "";
    s += o.strong ? "s" : "";
    s += o.armor ? "a" : "";
    s += o.help ? "h" : "";
    s += o.version ? "V" : "";
    if (o.key_file != nullptr)
        s += " k=" + text_of(o.key_file);
    if (o.output != nullptr)
        s += " o=" + text_of(o.output);
    for (int i = 0; i < o.public_key_count; i++)
        s += std::string(" ") + o.public_keys[i].kind + "=" + text_of(o.public_keys[i].value);
    s += o.recipients ? " recipients" : "";
    s += o.identities ? " identities" : "";
    s += o.keygen ? " keygen" : "";
    if (o.public_of != nullptr)
        s += " public=" + text_of(o.public_of);
    return s;
}

struct Spelling {
    std::vector<std::string> args; // the options, then "a.txt"
    std::string options;           // what they set, as summary says it
};

class OptionSpellings : public ::testing::TestWithParam<Spelling> {};

// Each long option, in full and cut short, sets what its letter sets, and
// nothing else; the name after it is the first name.
TEST_P(OptionSpellings, SetWhatTheirLetterSets) {
    const Spelling c = GetParam();
    std::vector<std::string> args = c.args;
    args.push_back("a.txt");
    CommandLine line(names_of(args));
    OptionRefusal refused{};
    ASSERT_EQ(line.read(&refused), static_cast<int>(args.size())) << c.args[0];
    EXPECT_EQ(summary(options), c.options) << c.args[0];
}

INSTANTIATE_TEST_SUITE_P(
    LongAndShort, OptionSpellings,
    ::testing::Values(
        Spelling{{"-k", "key"}, " k=key"}, Spelling{{"--key-file", "key"}, " k=key"},
        Spelling{{"--key-file=key"}, " k=key"}, Spelling{{"--key", "key"}, " k=key"},
        Spelling{{"-kkey"}, " k=key"}, Spelling{{"-ekkey"}, "e k=key"},
        Spelling{{"--key-file="}, " k="}, Spelling{{"-k", "--"}, " k=--"}, Spelling{{"-e"}, "e"},
        Spelling{{"--encrypt"}, "e"}, Spelling{{"--enc"}, "e"}, Spelling{{"-d"}, "d"},
        Spelling{{"--decrypt"}, "d"}, Spelling{{"--de"}, "d"}, Spelling{{"-o", "out"}, " o=out"},
        Spelling{{"--output", "out"}, " o=out"}, Spelling{{"--output=-"}, " o=-"},
        Spelling{{"-oout"}, " o=out"}, Spelling{{"-n"}, "n"}, Spelling{{"--no-clobber"}, "n"},
        Spelling{{"--no"}, "n"}, Spelling{{"-f"}, "f"}, Spelling{{"--force"}, "f"},
        Spelling{{"--f"}, "f"}, Spelling{{"-q"}, "q"}, Spelling{{"--quiet"}, "q"},
        Spelling{{"--qu"}, "q"}, Spelling{{"-h"}, "h"}, Spelling{{"--help"}, "h"},
        Spelling{{"--he"}, "h"}, Spelling{{"-V"}, "V"}, Spelling{{"--version"}, "V"},
        Spelling{{"--vers"}, "V"}, Spelling{{"-dnq", "-o", "x"}, "dnq o=x"},
        Spelling{{"-qe", "--force"}, "efq"}, Spelling{{"-s"}, "s"}, Spelling{{"--strong"}, "s"},
        Spelling{{"--st"}, "s"}, Spelling{{"-sd"}, "ds"}, Spelling{{"-a"}, "a"},
        Spelling{{"--armor"}, "a"}, Spelling{{"--ar"}, "a"},
        Spelling{{"-r", "age1x"}, " r=age1x recipients"},
        Spelling{{"--recipient=age1x"}, " r=age1x recipients"},
        Spelling{{"--recipients-file", "f"}, " R=f recipients"},
        Spelling{{"-Rf"}, " R=f recipients"}, Spelling{{"-i", "k"}, " i=k identities"},
        Spelling{{"--identity=k"}, " i=k identities"}, Spelling{{"--id", "k"}, " i=k identities"},
        // every public key in the order given: the stanzas' order
        Spelling{{"-r", "x", "-R", "y", "-i", "z", "-r", "w"},
                 " r=x R=y i=z r=w recipients identities"},
        Spelling{{"--keygen"}, " keygen"}, Spelling{{"--public", "k"}, " public=k"},
        Spelling{{"--pub=k"}, " public=k"}));

// Where the names begin: after "--", at "-" (standard input), at the first
// argument that is not an option; each read forgets the one before.
TEST(ReadOptions, NamesBeginAfterTheOptions) {
    struct Case {
        std::vector<std::string> args;
        int first;
        std::string options;
    };
    for (const Case &c :
         {Case{{"-e", "--", "-q", "k"}, 3, "e"}, Case{{"-d", "-", "k"}, 2, "d"},
          Case{{"a.txt", "-q"}, 1, ""}, Case{{"-q", "a.txt", "-e"}, 2, "q"},
          Case{{"-k", "-q", "a.txt"}, 3, " k=-q"}, Case{{"--"}, 2, ""}, Case{{}, 1, ""}}) {
        CommandLine line(names_of(c.args));
        OptionRefusal refused{};
        EXPECT_EQ(line.read(&refused), c.first) << c.options;
        EXPECT_EQ(summary(options), c.options);
    }
}

// Windows' help spellings alone ask for the help there; elsewhere they are
// names.
TEST(ReadOptions, SlashHelpAlone) {
    for (const char *spelling : {"/?", "/h", "/help"}) {
        CommandLine line(names_of({spelling}));
        OptionRefusal refused{};
        EXPECT_EQ(line.read(&refused), SLASH_QUESTION_HELP ? 2 : 1) << spelling;
        EXPECT_EQ(options.help, SLASH_QUESTION_HELP) << spelling;
    }
    CommandLine two(names_of({"/h", "a.txt"}));
    OptionRefusal refused{};
    EXPECT_EQ(two.read(&refused), 1);
    EXPECT_FALSE(options.help);
}

struct Refused {
    std::vector<Name> args;
    Name option; // as the refusal names it
};

class RefusedOptions : public ::testing::TestWithParam<Refused> {};

// The refusal names the option as typed: the letter of a group that is not
// an option, wherever it stands in the group and whatever came before; never
// the program, the group or another argument.
TEST_P(RefusedOptions, NameTheOptionAsTyped) {
    const Refused c = GetParam();
    CommandLine line(c.args);
    OptionRefusal refused{};
    ASSERT_EQ(line.read(&refused), -1);
    EXPECT_STREQ(refused.why, "no such option, or its value is missing");
    EXPECT_TRUE(Name(refused.option) == c.option);
}

// A letter outside ASCII, whole: UTF-8 natively, a UTF-16 unit or pair on
// Windows.
static const std::string U_UMLAUT = sizeof(name_char) == 1 ? "\xc3\xbc" : "\xfc";
static const Name FACE = sizeof(name_char) == 1 ? name_of("\xf0\x9f\x98\x80")
                                                : Name{name_char(0xD83D), name_char(0xDE00)};

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedOptions,
    ::testing::Values(Refused{names_of({"-xq", "in.txt"}), name_of("-x")},
                      Refused{names_of({"-qx", "in.txt"}), name_of("-x")},
                      Refused{names_of({"-k", "key.txt", "-xq", "f"}), name_of("-x")},
                      Refused{names_of({"-eqz"}), name_of("-z")},
                      Refused{names_of({"-" + U_UMLAUT + ".txt"}), name_of("-" + U_UMLAUT)},
                      Refused{{name_of("-e") + FACE + name_of("x")}, name_of("-") + FACE},
                      Refused{names_of({"-e", "-k"}), name_of("-k")},
                      Refused{names_of({"-qo"}), name_of("-o")},
                      Refused{names_of({"--bogus", "a.txt"}), name_of("--bogus")},
                      Refused{names_of({"--force=yes", "a.txt"}), name_of("--force")},
                      Refused{names_of({"-q", "--output"}), name_of("--output")},
                      Refused{names_of({"--=x", "a"}), name_of("--")},
                      // --keygen only in full: --key stays --key-file
                      Refused{names_of({"--keyg", "a"}), name_of("--keyg")},
                      Refused{names_of({"-r"}), name_of("-r")},
                      Refused{names_of({"--" + std::string(100, 'x')}),
                              name_of("--" + std::string(OPTION_SHOWN - 3, 'x'))}));

// A key spelled as an option, with or without its value, is refused; a key
// that only begins with a dash is not.
TEST(ReadOptions, KeysSpelledAsOptions) {
    for (const char *key :
         {"-k",         "-e",        "-d",         "-o",           "-n",           "-f",
          "-q",         "-h",        "-V",         "--key-file",   "--key-file=k", "--encrypt",
          "--decrypt",  "--output",  "--output=x", "--no-clobber", "--force",      "--quiet",
          "--help",     "--version", "--forc",     "/?",           "-s",           "--strong",
          "--str",      "-r",        "-R",         "-i",           "-a",           "--keygen",
          "--public=x", "--armor"})
        EXPECT_TRUE(spelled_as_option(name_of(key).c_str())) << key;
    for (const char *key : {"-", "--", "-x", "-eq", "-kkey", "-obscure", "--forced", "--=x",
                            "-my key-", "key", "--force-", "--force=yes"})
        EXPECT_FALSE(spelled_as_option(name_of(key).c_str())) << key;
    for (const char *key : {"/h", "/help"})
        EXPECT_EQ(spelled_as_option(name_of(key).c_str()), SLASH_QUESTION_HELP) << key;
}
