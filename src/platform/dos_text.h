// DOS text files: on reading, CR bytes are dropped and Ctrl-Z (0x1A) ends the text;
// on writing, every line end becomes CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DosTextFile;

// Opens an existing file for reading as text; null when it cannot be opened. With
// MOST_BYTES (0 or more), a file longer than that is refused (errno EFBIG), and a
// file that grows past it while read ends in a read failure, so that no text
// takes more memory than its reader allows.
DosTextFile* text_open_read(const std::string& dos_path, int64_t most_bytes = -1);
// A text over BYTES, read exactly as a file holding them would be; closed by
// text_close like one.
DosTextFile* text_open_bytes(std::string bytes);
// The same over BYTES that the caller keeps, unchanged, until the text is closed; they
// are read in place.
DosTextFile* text_open_view(std::string_view bytes);
// The buffer of a line read in pieces of at most 99 characters, as the host's text
// files are read throughout.
inline constexpr int piece_buffer = 100;

// Reads like C's fgets into BUFFER of SIZE bytes: at most SIZE - 1 characters,
// stopping after a line end; null at the end of the text (or on a read failure).
// LENGTH, when given, receives the number of characters stored, which tells a NUL
// byte read from the file from the end of the piece.
char* text_gets(char* buffer, int size, DosTextFile* file, int* length = nullptr);
// Appends to TEXT every byte that text_gets with a buffer of piece_buffer bytes would
// still give, piece after piece, in one pass over the bytes: CRs dropped, up to a
// Ctrl-Z; after a read failure, without the piece it cut short, as text_gets drops it.
void text_append_rest(DosTextFile* file, std::string& text);
// The next piece as text_gets into BUFFER of SIZE bytes would give it, into PIECE:
// a view of the bytes at hand where the piece lies among them whole, without a CR or
// a Ctrl-Z, else of BUFFER, which text_gets fills. Valid until the next read of the
// text. False where text_gets gives null.
bool text_next_piece(DosTextFile* file, char* buffer, int size, std::string_view& piece);
void text_close(DosTextFile* file);

// The DOS text image of TEXT: every "\n" written as "\r\n".
std::string dos_text_image(std::string_view text);
// Appends the DOS text image of TEXT to IMAGE.
void append_dos_text(std::string& image, std::string_view text);
