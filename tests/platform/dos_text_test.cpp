#include <cerrno>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "common/seam_guard.h"
#include "platform/dos_text.h"
#include "platform_fixture.h"

namespace {

// The pieces text_gets gives for the text F (NUL bytes included), which it closes.
std::vector<std::string> pieces_of(DosTextFile* f, int size) {
    EXPECT_NE(f, nullptr);
    std::vector<std::string> pieces;
    std::vector<char> buf(static_cast<size_t>(size));
    int length = 0;
    while (f && text_gets(buf.data(), size, f, &length)) pieces.emplace_back(buf.data(), length);
    text_close(f);
    return pieces;
}

// The pieces text_gets gives for a file holding BYTES.
std::vector<std::string> text_pieces(const std::string& bytes, int size) {
    MappedDrive drive;
    write_file(drive.root / "OPT.TXT", bytes);
    return pieces_of(text_open_read("C:\\opt.txt"), size);
}

// What C's fgets gives for the same text as a Linux file.
std::vector<std::string> fgets_pieces(const std::string& text, int size) {
    TempDir dir;
    write_file(dir / "t", text);
    FILE* f = fopen((dir / "t").c_str(), "rb");
    std::vector<std::string> pieces;
    std::vector<char> buf(static_cast<size_t>(size));
    while (fgets(buf.data(), size, f)) pieces.push_back(buf.data());
    fclose(f);
    return pieces;
}

TEST(DosTextTest, ReadsLikeFgetsWithoutCarriageReturns) {
    const std::string x99(99, 'x');
    const std::string y250(250, 'y');
    struct {
        std::string dos;
        std::string text;  // the same text without CR, up to the Ctrl-Z
    } cases[] = {
        {"one\r\ntwo\r\n\r\nlast", "one\ntwo\n\nlast"},
        {"a\r\nb\x1a" "c\r\nd\r\n", "a\nb"},
        {"\x1a" "after\r\n", ""},
        {x99 + "\r\n" + "z\r\n", x99 + "\nz\n"},
        {y250 + "\r\n", y250 + "\n"},
        {"x\r\r\ry\r\n", "xy\n"},
        {"a\r\x1a" "b\r\n", "a"},
        {"\r\n\r\n" + x99 + "\r", "\n\n" + x99},
        {"", ""},
    };
    for (const auto& c : cases) {
        for (int size : {100, 2}) {
            EXPECT_EQ(text_pieces(c.dos, size), fgets_pieces(c.text, size)) << c.dos.substr(0, 20) << " " << size;
        }
    }
}

TEST(DosTextTest, PiecesOfAtMost99Characters) {
    std::vector<std::string> pieces = text_pieces(std::string(250, 'y') + "\r\n" + std::string(99, 'x') + "\r\n", 100);
    std::vector<std::string> expected = {std::string(99, 'y'), std::string(99, 'y'), std::string(52, 'y') + "\n",
                                         std::string(99, 'x'), "\n"};
    EXPECT_EQ(pieces, expected);
}

ssize_t failing_read(int, void*, std::size_t) {
    errno = EIO;
    return -1;
}

TEST(DosTextTest, ReadFailureEndsTheText) {
    MappedDrive drive;
    write_file(drive.root / "OPT.TXT", "line\r\n");
    DosTextFile* f = text_open_read("C:\\OPT.TXT");
    ASSERT_NE(f, nullptr);
    {
        SeamGuard seams;
        dos_seam.read = failing_read;
        char buf[100];
        EXPECT_EQ(text_gets(buf, sizeof buf, f), nullptr);
    }
    text_close(f);
    EXPECT_EQ(text_open_read("C:\\MISSING.TXT"), nullptr);
}

int reads_made = 0;
ssize_t counted_read(int fd, void* buffer, std::size_t count) {
    ++reads_made;
    return dos_real_seams.read(fd, buffer, count);
}

// A text file is read in as few reads as its buffer allows, with none to find its end
// where the length found at the open tells it; one that grew since is read to its new
// end, bounded or not.
TEST(DosTextTest, ReadsNoFurtherThanTheEndItKnows) {
    struct Case {
        size_t length;
        size_t grown;  // bytes added after the open
        int64_t bound;
        int reads;
    };
    for (const Case& c : {Case{412, 0, -1, 1}, Case{5000, 0, -1, 2}, Case{5000, 0, 5000, 2}, Case{0, 0, -1, 1},
                          Case{100, 50, -1, 1}, Case{100, 50, 200, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.length << " +" << c.grown << " bound " << c.bound);
        MappedDrive drive;
        const std::string text(c.length + c.grown, 'x');
        write_file(drive.root / "T.TXT", text.substr(0, c.length));
        DosTextFile* f = text_open_read("C:\\T.TXT", c.bound);
        ASSERT_NE(f, nullptr);
        if (c.grown) write_file(drive.root / "T.TXT", text);
        SeamGuard seams;
        dos_seam.read = counted_read;
        reads_made = 0;
        std::string read;
        for (const std::string& piece : pieces_of(f, 6000)) read += piece;
        EXPECT_EQ(read, text);
        EXPECT_EQ(reads_made, c.reads);
    }
}

// The pieces text_next_piece gives for the text F, which it closes.
std::vector<std::string> viewed_pieces_of(DosTextFile* f, int size) {
    EXPECT_NE(f, nullptr);
    std::vector<std::string> pieces;
    std::vector<char> buf(static_cast<size_t>(size));
    std::string_view piece;
    while (f && text_next_piece(f, buf.data(), size, piece)) pieces.emplace_back(piece);
    text_close(f);
    return pieces;
}

TEST(DosTextTest, BytesAreReadExactlyAsAFileHoldingThem) {
    // Held or read in place, the bytes read as the file does, past the 4096-byte buffer
    // too: a CR LF across its end, a Ctrl-Z beyond it.
    const std::string across = std::string(4095, 'x') + "\r\n" + std::string(200, 'y') + "\r\n";
    const std::string cases[] = {
        "one\r\ntwo\r\n\r\nlast", "a\r\nb\x1a" "c\r\n", std::string("a\0b\r\n\0\r\n", 8), "",
        across, across + "z\x1a" "after",
        // Without CRs, as the option file's text is held.
        "one\ntwo\n\nlast", std::string(250, 'y') + "\n" + std::string(99, 'x') + "\nz", std::string("a\0b\n\0\n", 6),
        "a\nb\x1a" "c\n", std::string(4095, 'x') + "\n" + std::string(300, 'y') + "\n",
        std::string(4000, 'x') + "\n" + std::string(300, 'y') + "\n",  // a piece across the buffer's end
    };
    for (const std::string& bytes : cases) {
        for (int size : {100, 2}) {
            const std::vector<std::string> from_file = text_pieces(bytes, size);
            EXPECT_EQ(pieces_of(text_open_bytes(bytes), size), from_file) << bytes.substr(0, 20) << " " << size;
            EXPECT_EQ(pieces_of(text_open_view(bytes), size), from_file) << bytes.substr(0, 20) << " " << size;
            // Taken as views where they lie whole among the bytes at hand, they are the same.
            EXPECT_EQ(viewed_pieces_of(text_open_view(bytes), size), from_file) << bytes.substr(0, 20) << " " << size;
            MappedDrive drive;
            write_file(drive.root / "V.TXT", bytes);
            EXPECT_EQ(viewed_pieces_of(text_open_read("C:\\V.TXT"), size), from_file)
                << bytes.substr(0, 20) << " " << size;
        }
    }
}

int reads_before_failure = 0;
ssize_t read_then_fail(int fd, void* buffer, std::size_t count) {
    if (reads_before_failure-- > 0) return dos_real_seams.read(fd, buffer, count);
    errno = EIO;
    return -1;
}

// The rest of a text taken in one pass is what its pieces give joined, past the
// buffer's end too; and after a read that fails once the first buffer is used up,
// without the piece it cut short, as the pieces lose it.
TEST(DosTextTest, RestInOnePassIsThePiecesJoined) {
    const std::string across = std::string(4095, 'x') + "\r\n" + std::string(200, 'y') + "\r\n";
    const std::string cases[] = {
        "one\r\ntwo\r\n\r\nlast", "a\r\nb\x1a" "c\r\n", std::string("a\0b\r\n\0\r\n", 8), "x\r\r\ry\r\n",
        "", across, across + "z\x1a" "after", std::string(4094, 'x') + "\r\n" + std::string(300, 'y'),
        std::string(4096 + 150, 'l'), std::string(4000, 'x') + "\r\n" + std::string(250, 'z'),
    };
    for (const std::string& bytes : cases) {
        for (int fails_after : {-1, 1}) {
            SCOPED_TRACE(::testing::Message() << bytes.substr(0, 20) << " " << bytes.size() << " " << fails_after);
            MappedDrive drive;
            write_file(drive.root / "T.TXT", bytes);
            SeamGuard seams;
            dos_seam.read = read_then_fail;
            std::string joined;
            reads_before_failure = fails_after < 0 ? 1000 : fails_after;
            for (const std::string& piece : pieces_of(text_open_read("C:\\T.TXT"), piece_buffer)) joined += piece;
            reads_before_failure = fails_after < 0 ? 1000 : fails_after;
            DosTextFile* f = text_open_read("C:\\T.TXT");
            ASSERT_NE(f, nullptr);
            std::string rest;
            text_append_rest(f, rest);
            text_close(f);
            EXPECT_EQ(rest, joined);
        }
    }
}

TEST(DosTextTest, ImageWritesLineEndsAsCrLf) {
    EXPECT_EQ(dos_text_image("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
}

// A bounded text: a file up to the bound reads whole, a longer one is refused at the
// open, and one that grows past the bound while read ends in a read failure.
TEST(DosTextTest, BoundedTextRefusesWhatIsLonger) {
    MappedDrive drive;
    const std::string text(5000, 'x');
    write_file(drive.root / "T.TXT", text);
    struct Case {
        int64_t bound;
        bool opens;
    };
    for (const Case& c : {Case{5000, true}, Case{4999, false}, Case{0, false}, Case{-1, true}}) {
        errno = 0;
        DosTextFile* f = text_open_read("C:\\T.TXT", c.bound);
        EXPECT_EQ(f != nullptr, c.opens) << c.bound;
        if (!f) {
            EXPECT_EQ(errno, EFBIG) << c.bound;
            continue;
        }
        std::string read;
        for (const std::string& piece : pieces_of(f, 5001)) read += piece;
        EXPECT_EQ(read, text) << c.bound;
    }

    DosTextFile* growing = text_open_read("C:\\T.TXT", 5000);
    write_file(drive.root / "T.TXT", text + "y");
    char buf[5002];
    EXPECT_EQ(text_gets(buf, sizeof buf, growing), nullptr);
    text_close(growing);
}

}  // namespace
