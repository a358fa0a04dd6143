// The readers of age's keys: the input is a key file anyone may hand the
// user (a colleague's recipients, an identity file, -R - from a pipe). Its
// lines are walked three times, as a recipients file, as an identity file and
// for a taker that refuses a line holding '!'. Each time the keys handed over
// are an independent model's: split at LF, blanks around a key and a CR
// after it dropped, empty and # lines skipped, in order, up to the first
// one refused; the count is theirs, the refused one included; a refusal is
// the taker's cause said of its line, "line N: phrase", and a success notes
// none. A key taken is its one text: it prints back as the line, byte for
// byte; an identity has a recipient, whose text is a recipient again. A
// refused identity's cause never repeats its secret: it holds no 17
// characters of the line without a blank (no word of the module's phrases
// is that long).
// Every key line, and the whole input, is also read as Bech32: a decoding
// gives no more values than asked for nor the buffer holds, and what it
// gives encodes back to the same text, in its case, from its human-readable
// part in either case; and its 5-bit groups that make bytes are those the
// bytes make. And each key line is given a checksum by BIP 173's reference
// code (its last six characters taken as the old one), which a fuzzer could
// not find itself: the encoder writes that text, the decoder reads it back,
// and a parser takes it exactly when it has a key's form (the prefix in its
// case, 52 values, the four bits over zero: one text for each key), with
// the bytes the values hold.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "age/age.h"
#include "age/bech32.h"
#include "app/key_lines.h"
#include "fuzz_support.h"
#include "report/cause.h"

// A key line as the model splits it: its text and its line's number.
struct KeyLine {
    std::string text;
    int number;
};

static std::vector<KeyLine> model_lines(const std::string &file) {
    std::vector<KeyLine> lines;
    size_t at = 0;
    for (int number = 1; at < file.size(); number++) {
        size_t end = file.find('\n', at);
        if (end == std::string::npos)
            end = file.size();
        std::string line = file.substr(at, end - at);
        const size_t first = line.find_first_not_of(" \t");
        line = first == std::string::npos ? "" : line.substr(first);
        const size_t last = line.find_last_not_of(" \t\r");
        line.erase(last == std::string::npos ? 0 : last + 1);
        if (!line.empty() && line[0] != '#')
            lines.push_back({line, number});
        at = end + 1;
    }
    return lines;
}

// What the takers saw: the lines handed over, and the phrase the refusal noted.
static const unsigned char *file_bytes;
static int file_count;
static std::vector<std::string> handed;
static std::string refusal;

static void hand(const char *text, int length) {
    const char *bytes = reinterpret_cast<const char *>(file_bytes);
    FUZZ_CHECK(length > 0 && text >= bytes && text + length <= bytes + file_count);
    handed.emplace_back(text, length);
}

// Keeps the phrase noted, noted again for the walker.
static bool refused() {
    const SavedCause why = take_cause();
    FUZZ_CHECK(why.noted && why.phrase != nullptr);
    refusal = why.phrase;
    note_saved_cause(why);
    return false;
}

static bool take_recipient(const char *text, int length) {
    hand(text, length);
    AgeRecipient recipient;
    if (!age_parse_recipient(text, length, &recipient))
        return refused();
    char printed[AGE_RECIPIENT_LENGTH];
    age_recipient_text(recipient, printed);
    FUZZ_CHECK(length == AGE_RECIPIENT_LENGTH && memcmp(printed, text, length) == 0);
    return true;
}

static bool take_identity(const char *text, int length) {
    hand(text, length);
    AgeIdentity identity;
    if (!age_parse_identity(text, length, &identity))
        return refused();
    char printed[AGE_IDENTITY_LENGTH];
    age_identity_text(identity, printed);
    FUZZ_CHECK(length == AGE_IDENTITY_LENGTH && memcmp(printed, text, length) == 0);
    AgeRecipient recipient, again;
    FUZZ_CHECK(age_recipient_of(identity, &recipient));
    char public_text[AGE_RECIPIENT_LENGTH];
    age_recipient_text(recipient, public_text);
    FUZZ_CHECK(age_parse_recipient(public_text, AGE_RECIPIENT_LENGTH, &again));
    FUZZ_CHECK(memcmp(again.key, recipient.key, AGE_KEY_SIZE) == 0);
    return true;
}

static bool take_unless_bang(const char *text, int length) {
    hand(text, length);
    if (memchr(text, '!', length) == nullptr)
        return true;
    note_cause(THE_KEY, "the line holds a !");
    return refused();
}

// The cause holds no run of 17 characters of line without a blank.
static bool repeats(const std::string &cause, const std::string &line) {
    const size_t run = 17;
    for (size_t i = 0; i + run <= cause.size(); i++) {
        const std::string part = cause.substr(i, run);
        if (part.find_first_of(" \t") == std::string::npos && line.find(part) != std::string::npos)
            return true;
    }
    return false;
}

static void walk(const std::string &file, bool (*take)(const char *, int), bool secret) {
    forget_cause();
    handed.clear();
    refusal.clear();
    int taken = -1;
    const bool walked = walk_key_lines(file_bytes, file_count, take, &taken);
    const SavedCause why = take_cause();
    const std::vector<KeyLine> lines = model_lines(file);
    FUZZ_CHECK(taken == static_cast<int>(handed.size()) && handed.size() <= lines.size());
    for (size_t i = 0; i < handed.size(); i++)
        FUZZ_CHECK(handed[i] == lines[i].text);
    if (walked) {
        FUZZ_CHECK(handed.size() == lines.size() && !why.noted);
        return;
    }
    FUZZ_CHECK(!handed.empty() && why.noted && why.file == INPUT_FILE && why.phrase != nullptr);
    const KeyLine &line = lines[handed.size() - 1];
    FUZZ_CHECK(why.phrase == "line " + std::to_string(line.number) + ": " + refusal);
    FUZZ_CHECK(!secret || !repeats(why.phrase, line.text));
}

static void check_bech32(const std::string &line) {
    // The text alone on the heap, with no zero after it: a read past it is caught.
    const std::vector<char> text(line.begin(), line.end());
    const int length = static_cast<int>(text.size());
    // Exactly as many values as the text could hold, on the heap: a write
    // past them is caught.
    std::vector<unsigned char> values(text.size());
    int hrp_length = -1;
    const int count = bech32_decode(text.data(), length, &hrp_length, values.data(), length);
    if (count < 0)
        return;
    FUZZ_CHECK(count <= length && hrp_length >= 1 && hrp_length + 1 + count + 6 == length);
    int again = -1;
    std::vector<unsigned char> exact(values.begin(), values.begin() + count);
    FUZZ_CHECK(bech32_decode(text.data(), length, &again, exact.data(), count) == count);
    FUZZ_CHECK(again == hrp_length);
    FUZZ_CHECK(count == 0 || memcmp(exact.data(), values.data(), count) == 0);
    FUZZ_CHECK(count == 0 ||
               bech32_decode(text.data(), length, &again, exact.data(), count - 1) == -1);
    // The hrp as written, in the text's case (it has one: both mixed are refused).
    const bool upper = line.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
    const std::string hrp = line.substr(0, hrp_length);
    std::vector<char> encoded(text.size());
    for (int i = 0; i < count; i++)
        FUZZ_CHECK(values[i] < 32);
    FUZZ_CHECK(bech32_encode(hrp.c_str(), values.data(), count, upper, encoded.data()) == length);
    FUZZ_CHECK(memcmp(encoded.data(), text.data(), length) == 0);
    std::string other_case = hrp;
    for (char &c : other_case)
        c = static_cast<char>(c ^ (isalpha(static_cast<unsigned char>(c)) ? 0x20 : 0));
    FUZZ_CHECK(bech32_encode(other_case.c_str(), values.data(), count, upper, encoded.data()) ==
               length);
    FUZZ_CHECK(memcmp(encoded.data(), text.data(), length) == 0);
    // The groups that make bytes are the ones those bytes make.
    std::vector<unsigned char> bytes(count), groups(count + 2);
    const int byte_count = bech32_to_bytes(values.data(), count, bytes.data());
    if (byte_count < 0)
        return;
    FUZZ_CHECK(bech32_from_bytes(bytes.data(), byte_count, groups.data()) == count);
    FUZZ_CHECK(memcmp(groups.data(), values.data(), count) == 0);
}

// BIP 173's checksum, as its reference code computes it: the model the keys
// a fuzzer cannot checksum itself are written with.
static uint32_t polymod(const std::vector<unsigned char> &values) {
    static const uint32_t GENERATOR[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd,
                                          0x2a1462b3};
    uint32_t check = 1;
    for (unsigned char value : values) {
        const uint32_t top = check >> 25;
        check = (check & 0x1ffffff) << 5 ^ value;
        for (int i = 0; i < 5; i++)
            check ^= (top >> i & 1) != 0 ? GENERATOR[i] : 0;
    }
    return check;
}

static const char CHARSET[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// A key line made checksummed: its human-readable part, and its data without
// the last six characters under a checksum of the model's, in the line's
// case. False for a line that cannot be: no separator, a character out of
// place, both cases.
static bool checksummed(const std::string &line, std::string *text,
                        std::vector<unsigned char> *values) {
    const size_t separator = line.rfind('1');
    if (separator == std::string::npos || separator == 0 || line.size() - separator - 1 < 6)
        return false;
    bool has_lower = false, has_upper = false;
    std::vector<unsigned char> expanded;
    for (size_t i = 0; i < line.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 33 || c > 126)
            return false;
        has_lower |= islower(c) != 0;
        has_upper |= isupper(c) != 0;
    }
    if (has_lower && has_upper)
        return false;
    for (size_t i = 0; i < separator; i++)
        expanded.push_back(static_cast<unsigned char>(tolower(line[i])) >> 5);
    expanded.push_back(0);
    for (size_t i = 0; i < separator; i++)
        expanded.push_back(static_cast<unsigned char>(tolower(line[i])) & 31);
    *text = line.substr(0, separator + 1);
    values->clear();
    for (size_t i = separator + 1; i + 6 < line.size(); i++) {
        const char *found = strchr(CHARSET, tolower(line[i]));
        if (line[i] == 0 || found == nullptr)
            return false;
        values->push_back(static_cast<unsigned char>(found - CHARSET));
        *text += line[i];
    }
    expanded.insert(expanded.end(), values->begin(), values->end());
    expanded.insert(expanded.end(), 6, 0);
    const uint32_t check = polymod(expanded) ^ 1;
    for (int i = 0; i < 6; i++) {
        const char c = CHARSET[check >> (5 * (5 - i)) & 31];
        *text += has_upper ? static_cast<char>(toupper(c)) : c;
    }
    return true;
}

// A checksummed key line: the encoder writes it and the decoder reads it as
// the model does; a key of the form age.h gives (the prefix in its case, 52
// values, the four bits over zero) is taken with the bytes the values hold,
// and nothing else is.
static void check_checksummed(const std::string &line) {
    std::string text;
    std::vector<unsigned char> values;
    if (!checksummed(line, &text, &values))
        return;
    const int length = static_cast<int>(text.size());
    const int count = static_cast<int>(values.size());
    const std::string hrp = text.substr(0, text.rfind('1'));
    const bool upper = text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
    std::vector<char> encoded(text.size());
    FUZZ_CHECK(bech32_encode(hrp.c_str(), values.data(), count, upper, encoded.data()) == length);
    FUZZ_CHECK(memcmp(encoded.data(), text.data(), length) == 0);
    std::vector<unsigned char> decoded(values.size() + 1);
    int hrp_length = -1;
    FUZZ_CHECK(bech32_decode(text.data(), length, &hrp_length, decoded.data(), count) == count);
    FUZZ_CHECK(hrp_length == static_cast<int>(hrp.size()));
    FUZZ_CHECK(count == 0 || memcmp(decoded.data(), values.data(), count) == 0);
    // The key's bytes: the values' first 256 bits.
    unsigned char key[AGE_KEY_SIZE] = {};
    for (int bit = 0; bit < 8 * AGE_KEY_SIZE && count == 52; bit++)
        key[bit / 8] |= (values[bit / 5] >> (4 - bit % 5) & 1) << (7 - bit % 8);
    const bool key_form = count == 52 && (values[51] & 15) == 0;
    AgeRecipient recipient;
    const bool recipient_taken = age_parse_recipient(text.data(), length, &recipient);
    FUZZ_CHECK(recipient_taken == (key_form && hrp == "age"));
    FUZZ_CHECK(!recipient_taken || memcmp(recipient.key, key, AGE_KEY_SIZE) == 0);
    AgeIdentity identity;
    const bool identity_taken = age_parse_identity(text.data(), length, &identity);
    FUZZ_CHECK(identity_taken == (key_form && hrp == "AGE-SECRET-KEY-"));
    FUZZ_CHECK(!identity_taken || memcmp(identity.scalar, key, AGE_KEY_SIZE) == 0);
    forget_cause();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 20000)
        return 0;
    // The file's bytes alone on the heap: a read past them is caught.
    std::vector<unsigned char> bytes(data, data + size);
    file_bytes = bytes.data();
    file_count = static_cast<int>(size);
    const std::string file(reinterpret_cast<const char *>(data), size);
    walk(file, take_recipient, false);
    walk(file, take_identity, true);
    walk(file, take_unless_bang, false);
    check_bech32(file);
    for (const KeyLine &line : model_lines(file)) {
        check_bech32(line.text);
        check_checksummed(line.text);
    }
    return 0;
}
