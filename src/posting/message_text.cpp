#include "posting/message_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/error_reports.h"
#include "host/text_blocks.h"
#include "host/text_limits.h"
#include "host/whole_write.h"
#include "platform/dos_handle.h"
#include "posting/text_charset.h"
#include "run/run_end.h"
#include "support/byte_image.h"

namespace {

const char dropped_line[] = "In a message to ";

// The placeholders of a message text, in the order they are replaced, and their
// values for the group of RUN.
const char* const placeholder_markers[] = {"%F", "%RF", "%XF", "%R", "%X"};
using PlaceholderValues = std::array<const std::string*, 5>;
PlaceholderValues placeholder_values(const RunContext& run) {
    const LookupResult& u = run.lookup;
    return {&run.caller.FNAME, &u.U_RF, &u.U_XF, &u.U_R, &u.U_X};
}

// The piece of the source text PIECE, LENGTH characters as text_gets gave them, as
// the block carries it, into CARRIED: as far as its first NUL byte, which ends a text
// (its line end kept, so that the next line is not joined to the cut one), with the
// placeholders of "%F", "%RF", "%XF", "%R", "%X" replaced unless /F; empty when the
// piece is dropped.
void message_text_piece(const RunContext& run, const char* piece, int length, std::string& carried) {
    carried.assign(piece);
    if (static_cast<int>(carried.size()) < length && piece[length - 1] == '\n') carried += '\n';
    if (!run.options.GOT_SLASH_F && carried.find('%') != std::string::npos) {
        const PlaceholderValues values = placeholder_values(run);
        for (size_t i = 0; i < values.size(); ++i) {
            size_t at = carried.find(placeholder_markers[i]);
            if (at == std::string::npos) continue;
            carried.resize(at);
            carried += *values[i];
            carried += '\n';
        }
    }
    if (carried.starts_with(dropped_line)) carried.clear();
}

// Reads the whole file open as HANDLE in positioned reads up to the length it has,
// none past it; false when it cannot.
bool read_text_bytes(int handle, std::string& bytes) {
    const int64_t length = dos_file_length(handle);
    if (length < 0) return false;
    bytes.resize(static_cast<size_t>(length));
    for (int64_t at = 0; at < length;) {
        const unsigned count = static_cast<unsigned>(std::min<int64_t>(length - at, 1 << 30));
        const long got = dos_read_at(handle, at, bytes.data() + at, count);
        if (got <= 0) return false;
        at += got;
    }
    return true;
}

// Reads the whole text file through HANDLE; ends the run (99) when it cannot.
std::string read_text_file(int handle, const std::string& TEXTMSG) {
    std::string bytes;
    if (!read_text_bytes(handle, bytes)) refuse_run(1, TEXTMSG);
    return bytes;
}

// Cuts off what find_unheld_texts found; false when it cannot, the file as it was.
bool cut_unheld_texts(int handle, const MessagePosting& post) {
    return post.textmsg_cut.empty() || dos_truncate(handle, post.textmsg_length_before) == 0;
}

// The text file NAME read whole and, with UTF8 (MEMOCAST_TEXT_CHARSET=UTF-8),
// converted to code page 437; ends the run (99) when it cannot be read or holds a
// character that code page 437 lacks.
std::string whole_source(const std::string& name, bool utf8) {
    std::string bytes;
    std::string text;
    std::string why;
    // Bounded as every text that posting reads.
    if (!read_whole_file(name, bytes, message_source_most_bytes)) refuse_open(1, name);
    if (!utf8) return bytes;
    if (!text_in_cp437(bytes, text, why)) refuse_line(why + " in the text file =>", name);
    return text;
}

}  // namespace

void find_unheld_texts(int handle, MessagePosting& post, const std::set<char>& held) {
    const std::string bytes = read_text_file(handle, post.TEXTMSG);
    const int64_t keep = end_of_recorded_texts(bytes, held);
    post.textmsg_kept_markers.clear();
    for (const TextBlock& block : text_blocks_of(bytes.substr(0, static_cast<size_t>(keep))))
        post.textmsg_kept_markers.insert(block.marker);
    post.textmsg_length_before = keep;
    post.textmsg_cut = bytes.substr(static_cast<size_t>(keep));
    check_marker_free(post, post.MSG_SEP.back());
}

void check_marker_free(const MessagePosting& post, char marker) {
    // A reader takes the first block under a marker: one under this message's that
    // stays before the cut would show in its place.
    if (post.textmsg_kept_markers.count(marker) == 0) return;
    refuse_line("Damaged, holds a text under this message's marker that no record names =>", post.TEXTMSG);
}

DosTextHandle open_message_source(const RunContext& run) {
    if (run.message_text) return DosTextHandle(text_open_view(*run.message_text));
    if (run.utf8_texts) return DosTextHandle(text_open_bytes(whole_source(run.message.CTL_TEXT_FILE, true)));
    DosTextHandle source(text_open_read(run.message.CTL_TEXT_FILE, message_source_most_bytes));
    if (!source) refuse_open(1, run.message.CTL_TEXT_FILE);
    return source;
}

namespace {

// The lines of a block after its marker line, from the source text SOURCE, as the
// text file takes them: the addressee's placeholders replaced unless /F, the
// left-out lines gone, CR LF line ends.
std::string message_body(const RunContext& run, DosTextFile* source) {
    std::string body;
    char piece[piece_buffer];
    int length = 0;
    std::string carried;
    bool at_line_start = true;  // the marker line ends the block's first line
    while (text_gets(piece, piece_buffer, source, &length)) {
        message_text_piece(run, piece, length, carried);
        if (carried.empty()) continue;
        // A line that begins with the marker's first byte would end the message
        // there for every reader and start a forged one.
        if (carried[0] == SOMID[0] && at_line_start) carried[0] = ' ';
        append_dos_text(body, carried);
        at_line_start = carried.back() == '\n';
    }
    return body;
}

// The block of the message numbered in POST.MSG_REC with the lines BODY after its
// marker line.
std::string message_block(const RunContext& run, MessagePosting& post, const std::string& body) {
    MessageTextPlace place = text_place_of(get_u16(post.MSG_REC + MSG_NUMBER));
    post.MSG_SEP = std::string(SOMID) + place.marker_digit;
    post.TEXTMSG = message_text_file_name(run.message.CTL_MSG_BASE, place.file_number);
    std::string block;
    block.reserve(4 + post.MSG_SEP.size() + body.size());
    block += "\r\n";
    block += post.MSG_SEP;
    block += "\r\n";
    block += body;
    return block;
}

}  // namespace

std::string build_message_block(const RunContext& run, MessagePosting& post) {
    return message_block(run, post, message_body(run, open_message_source(run).get()));
}

std::string build_message_block(const RunContext& run, MessagePosting& post, MessageSources& sources) {
    return message_block(run, post, sources.body_of(run));
}

const std::string& MessageSources::text_of(const RunContext& run) {
    if (run.message_text) return *run.message_text;
    const std::string& name = run.message.CTL_TEXT_FILE;
    if (name_.empty() || name != name_) {
        name_.clear();  // nothing kept while the new text is read, should that end the run
        body_made_ = false;
        text_ = whole_source(name, run.utf8_texts);
        name_ = name;
    }
    return text_;
}

bool MessageSources::body_fits(const RunContext& run) const {
    if (!body_made_ || body_source_ != run.message_text.get() || body_f_ != run.options.GOT_SLASH_F) return false;
    const PlaceholderValues values = placeholder_values(run);
    return std::equal(values.begin(), values.end(), std::begin(body_values_),
                      [](const std::string* value, const std::string& made) { return *value == made; });
}

const std::string& MessageSources::body_of(const RunContext& run) {
    const std::string& text = text_of(run);
    if (body_fits(run)) return body_;
    body_made_ = false;  // nothing kept should the body not be made
    DosTextHandle source(text_open_view(text));
    body_ = message_body(run, source.get());
    body_source_ = run.message_text.get();
    body_f_ = run.options.GOT_SLASH_F;
    const PlaceholderValues values = placeholder_values(run);
    for (size_t i = 0; i < values.size(); ++i) body_values_[i] = *values[i];
    body_made_ = true;
    return body_;
}

DosHandle open_text_for_blocks(MessagePosting& post, const std::set<char>& held) {
    DosHandle text(dos_open(post.TEXTMSG, dos_read_write));
    if (text.is_open()) {
        find_unheld_texts(text.get(), post, held);
        return text;
    }
    // Only a file this posting made may be removed again on a failure.
    text = DosHandle(dos_create_new(post.TEXTMSG));
    post.textmsg_created = text.is_open();
    if (!text.is_open()) refuse_open(1, post.TEXTMSG);
    return text;
}

void BUILD_NEXT_MESSAGE_ZU16(DosHandle& text, MessagePosting& post, const std::string& blocks) {
    // The blocks are built first and written in one go, so that a failure can leave
    // the text file as it was; every refusal comes before the first cut.
    const bool whole = cut_unheld_texts(text.get(), post) &&
                       write_whole_at(text.get(), post.textmsg_length_before, blocks);
    if (!whole) refuse_text_write(text, post);
}

void commit_message_text(DosHandle& text, const MessagePosting& post) {
    // On the disk before their records are appended, so that a power loss cannot
    // leave a record whose text never reached it.
    if (dos_commit(text.get()) != 0) refuse_text_write(text, post);
    text.close();
}

void refuse_text_write(DosHandle& text, const MessagePosting& post) {
    text.close();
    const bool put_back = undo_message_text(post);
    refuse_line(put_back ? write_failed_text : write_failed_after_cut_text, post.TEXTMSG);
}

bool undo_message_text(const MessagePosting& post) {
    if (post.textmsg_created) return dos_delete(post.TEXTMSG) == 0;
    DosHandle text(dos_open(post.TEXTMSG, dos_write_only));
    const int64_t keep = post.textmsg_length_before;
    return text.is_open() && dos_truncate(text.get(), keep) == 0 &&
           (post.textmsg_cut.empty() || write_whole_at(text.get(), keep, post.textmsg_cut));
}

void cut_blocks_after(const std::string& base, uint16_t file_number) {
    for (uint32_t number = file_number + 1u; number <= 0xFFFF; ++number) {
        DosHandle text(dos_open(message_text_file_name(base, static_cast<uint16_t>(number)), dos_read_write));
        std::string bytes;
        if (!text.is_open() || !read_text_bytes(text.get(), bytes)) return;
        const int64_t keep = end_of_recorded_texts(bytes, {});
        if (keep < static_cast<int64_t>(bytes.size()) &&
            (dos_truncate(text.get(), keep) != 0 || dos_commit(text.get()) != 0))
            return;
    }
}
