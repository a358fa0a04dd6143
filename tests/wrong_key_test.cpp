// A decryption whose output's name tells how the file must begin: a wrong key
// is said on standard error, and the run's bytes and status stay as they
// were; the right key says nothing, and neither do an extension the program
// does not judge and every encryption.
#include <filesystem>
#include <sys/stat.h>

#include "e2e_support.h"
#include "launcher.h"
#include "midstream.h"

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

// The same files through a FIFO whose first read brings only a few bytes, too
// few for the judgement: the program reads on before it judges, and says what
// it says of the file read in one piece.
struct ShortReadCase {
    const char *name; // the plain file's name
    std::string plain;
    size_t first; // the bytes the first read brings
    const char *kind;
};

static std::vector<ShortReadCase> short_read_cases() {
    std::string pdf = "%PDF-1.4\n" + std::string(1990, 'x') + "\n%%EOF\n";
    return {
        {"photo.png", sample("png"), 3, "a PNG file"},
        {"report.pdf", pdf, 3, "a PDF file"},
        // "%PDF-" is sought in the first 1024 bytes of a longer file
        {"long.pdf", pdf, 600, "a PDF file"},
        // a file shorter than the bytes sought is searched whole
        {"short.pdf", pdf.substr(0, 700), 3, "a PDF file"},
    };
}

class WrongKeyShortRead : public Folder, public ::testing::WithParamInterface<int> {};

TEST_P(WrongKeyShortRead, JudgedOnEnoughBytes) {
    const ShortReadCase c = short_read_cases()[GetParam()];
    const std::string name = c.name;
    const std::string encrypted = model_encrypt(c.plain, "right key");
    ASSERT_GT(encrypted.size(), c.first);
    write("wrong.key", "wrong key\n");
    ASSERT_EQ(mkfifo(path(name + ".kmr").c_str(), 0600), 0);
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path(name + ".kmr")));
    ASSERT_TRUE(fifo.write(encrypted.substr(0, c.first)));
    StartedProgram program(dir, {"-k", "wrong.key", name + ".kmr"});
    ASSERT_TRUE(fifo.wait_until_read(program)) << "the first read takes the first part alone";
    ASSERT_TRUE(fifo.write(encrypted.substr(c.first)));
    fifo.close();

    RunResult r = program.finish(FINISH_MS);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report(name + ".kmr", name, true));
    EXPECT_EQ(r.err, cause_line(name, std::string("does not begin as ") + c.kind +
                                          " does: was the key wrong?"));
    EXPECT_TRUE(read(name) == model_decrypt(encrypted, "wrong key")) << "today's bytes";
}

INSTANTIATE_TEST_SUITE_P(Files, WrongKeyShortRead,
                         ::testing::Range(0, static_cast<int>(short_read_cases().size())),
                         [](const auto &info) {
                             std::string n = short_read_cases()[info.param].name;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// Decrypted to standard output (-o -), the file is judged by the name its
// input's name gives it; the line goes to standard error with the report,
// and standard output holds the decrypted bytes alone.
TEST_F(Folder, WrongKeyToStandardOutput) {
    const std::string plain = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n";
    const std::string encrypted = model_encrypt(plain, "right key");
    write("doc.pdf.kmr", encrypted);
    write("data.bin.kmr", encrypted);
    write("wrong.key", "wrong key\n");
    write("right.key", "right key\n");

    RunResult r = run_program(dir, {"-d", "-k", "wrong.key", "-o", "-", "doc.pdf.kmr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.raw_out == model_decrypt(encrypted, "wrong key")) << "today's bytes";
    EXPECT_EQ(r.err, report("doc.pdf.kmr", "-", true) +
                         cause_line("-", "does not begin as a PDF file does: was the key wrong?"));

    r = run_program(dir, {"-k", "wrong.key", "-o", "-", "doc.pdf.kmr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, report("doc.pdf.kmr", "-", true) +
                         cause_line("-", "does not begin as a PDF file does: was the key wrong?"))
        << "without -d too";

    r = run_program(dir, {"-d", "-k", "right.key", "-o", "-", "doc.pdf.kmr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.raw_out == plain);
    EXPECT_EQ(r.err, report("doc.pdf.kmr", "-", true)) << "the right key is not warned of";

    r = run_program(dir, {"-d", "-k", "wrong.key", "-o", "-", "data.bin.kmr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, report("data.bin.kmr", "-", true)) << "a name that tells nothing";
}
