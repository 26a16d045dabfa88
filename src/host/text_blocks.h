// The blocks of a message text file as every reader finds them: a block begins at
// each line that begins with Ctrl-X "SOM", and its marker digit follows.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// One block: its marker character, where its marker line begins, and its text with
// the bytes as stored (CR LF line ends), without the line end that opens the next
// block.
struct TextBlock {
    char marker;
    int64_t offset;
    std::string text;
};
// The blocks of a text file's bytes, in file order.
std::vector<TextBlock> text_blocks_of(const std::string& bytes);
// Reads the file DOS_PATH whole; false when it cannot be opened or read, or when it is
// longer than MOST_BYTES (when given), which dos_open_cause then names as too large.
bool read_whole_file(const std::string& dos_path, std::string& bytes, int64_t most_bytes = -1);
// Reads from the handle's current position to the end of its file. KNOWN, when the
// caller knows how many bytes the file holds from there (its length at the open),
// spares the read that would find the end. With MOST_BYTES (0 or more), at most
// MOST_BYTES + 1 bytes are read: one more than that is refused (false, errno EFBIG,
// which dos_open_cause names as too large), so that a pipe or a growing file takes
// no memory without bound.
bool read_rest(int handle, std::string& bytes, int64_t known = -1, int64_t most_bytes = -1);
// The blocks of the text file DOS_PATH; false when the file cannot be read.
bool read_text_blocks(const std::string& dos_path, std::vector<TextBlock>& blocks);

// Where a text file's bytes stop holding recorded messages' texts: before the
// trailing run of blocks whose marker digits are not in HELD (the markers that the control
// file's records give this file), with the line end that opens the first of them,
// and before the NUL bytes that end what is kept (a block that reached the disk as
// zeros). A block that a record holds is never cut, whatever order the blocks are
// in; the whole length when nothing is to be cut.
int64_t end_of_recorded_texts(const std::string& bytes, const std::set<char>& held);
