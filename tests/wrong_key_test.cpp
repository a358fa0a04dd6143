// A decryption whose output's name tells how the file must begin: a wrong key
// is said on standard error, and the run's bytes and status stay as they
// were; the right key says nothing, and neither do an extension the program
// does not judge and every encryption.
#include <filesystem>

#include "e2e_support.h"
#include "launcher.h"

static std::string sample(const std::string &name) {
    return read_file(std::string(XALTEP_FIXTURES) + "/beginnings/" + name);
}

struct WrongKeyCase {
    const char *name; // the plain file's name
    std::string plain;
    const char *kind; // as the line names it; null when not judged
};

static std::vector<WrongKeyCase> cases() {
    const std::string text = "Dear Anna,\r\nthe figures are in.\tSee you at 10:30.\n";
    return {
        {"report.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< >>\nendobj\n", "a PDF file"},
        {"late.PDF", "\r\n\r\n%PDF-1.7\n1 0 obj\n<< >>\nendobj\ntrailer\n", "a PDF file"},
        {"photo.png", sample("png"), "a PNG file"},
        {"photo.jpg", sample("jpg"), "a JPEG file"},
        {"letter.docx", sample("docx"), "a DOCX file"},
        {"notes.gz", sample("gz"), "a gzip file"},
        {"notes.txt", text, "a text file"},
        {"western.txt",
         "Caf\xe9 cr\xe8me, 3 \xb0"
         "C, \xa3"
         "5.\n",
         "a text file"},
        {"wide.txt", std::string("\xff\xfeH\0i\0\n\0", 8), "a text file"},
        {"data.bin", text, nullptr},
    };
}

class WrongKey : public Folder, public ::testing::WithParamInterface<int> {};

TEST_P(WrongKey, SaidOnStandardErrorOnly) {
    const WrongKeyCase c = cases()[GetParam()];
    const std::string name = c.name;
    const std::string encrypted = model_encrypt(c.plain, "right key");
    write(name + ".kmr", encrypted);
    RunResult r = run_program(dir, {name + ".kmr"}, "wrong key\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Enter the key: " + report(name + ".kmr", name, true));
    std::string kind = c.kind == nullptr ? "" : c.kind;
    EXPECT_EQ(r.err, c.kind == nullptr ? ""
                                       : cause_line(name, "does not begin as " + kind +
                                                              " does: was the key wrong?"));
    EXPECT_TRUE(read(name) == model_decrypt(encrypted, "wrong key")) << "today's bytes";

    r = run_program(dir, {name + ".kmr", "right key"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read(name) == c.plain);

    std::filesystem::remove(path(name + ".kmr"));
    write(name, model_decrypt(c.plain, "any key")); // no beginning of its kind
    r = run_program(dir, {name, "any key"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << "an encryption is never judged";
}

INSTANTIATE_TEST_SUITE_P(Files, WrongKey, ::testing::Range(0, static_cast<int>(cases().size())),
                         [](const auto &info) {
                             std::string n = cases()[info.param].name;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });
