#include "posting/control_record_append.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "host/error_reports.h"
#include "host/message_record.h"
#include "host/text_blocks.h"
#include "host/share_locks.h"
#include "host/whole_write.h"
#include "platform/ascii_case.h"
#include "platform/dos_clock.h"
#include "platform/dos_directory.h"
#include "platform/dos_handle.h"
#include "posting/activity_log.h"
#include "posting/area_check.h"
#include "posting/message_posting.h"
#include "posting/message_text.h"
#include "run/run_end.h"
#include "support/byte_image.h"
#include "support/futil.h"

namespace {

// A decimal number as the Net/Node id writes it: leading white space skipped, an
// optional sign, digits up to the first other character; no digits give 0.
int16_t net_number(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
    return static_cast<int16_t>(negative ? -value : value);
}

// The privacy code counts by its first three characters, case ignored.
bool privacy_is(const std::string& SEC, const char code[4]) {
    if (SEC.size() < 3) return false;
    for (size_t i = 0; i < 3; ++i)
        if (ascii_upper(SEC[i]) != code[i]) return false;
    return true;
}

}  // namespace

void build_record_and_check_area(const RunContext& run, MessagePosting& post) {
    build_record_and_check_area(run, post, CHECK_MSG_AREA_TYPE(run));
}

void build_record_and_check_area(const RunContext& run, MessagePosting& post, int area) {
    const MessageDetails& m = run.message;
    uint8_t* MSG_REC = post.MSG_REC;
    std::memset(MSG_REC, 0, msg_record_size);
    DosDateTime now = dos_now();
    post.MMDDYY = date_text(now);
    post.HHMMSS = time_text(now);
    put_text_field(MSG_REC + MSG_TIME, msg_time_size, post.HHMMSS.substr(0, 5));
    MSG_REC[MSG_WEEKDAY] = static_cast<uint8_t>(now.weekday + 1);
    put_text_field(MSG_REC + MSG_SENDER, msg_name_size, run.options.GOT_SLASH_R ? m.TO : m.FROM);
    put_text_field(MSG_REC + MSG_ADDRESSEE, msg_name_size, run.options.GOT_SLASH_R ? m.FROM : m.TO);
    put_text_field(MSG_REC + MSG_TOPIC, msg_name_size, m.ABOUT);
    MSG_REC[MSG_PERM_PRIV] = 1;

    if (area == area_network) {
        if (m.NET.size() != 7) {
            std::printf("MEMOCAST: Net/Nodeid MUST be 7 characters %c\n", 7);
            end_run(99);
        }
        put_u16(MSG_REC + MSG_DEST_NET, static_cast<uint16_t>(net_number(m.NET.substr(0, 3))));
        put_u16(MSG_REC + MSG_DEST_NODE, static_cast<uint16_t>(net_number(m.NET.substr(4, 3))));
    }
    if (area == area_read_only) refuse_run(7, m.CTL_MSG_BASE);
    if (privacy_is(m.SEC, "PUB")) {
        if (area == area_private_only) refuse_run(8, m.CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 0;
    } else if (privacy_is(m.SEC, "PRI")) {
        if (area == area_public_only) refuse_run(2, m.CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 1;
    } else if (privacy_is(m.SEC, "NOK")) {
        if (area == area_private_only) refuse_run(8, m.CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 2;
    }
    put_text_field(MSG_REC + MSG_DATE, msg_date_size, post.MMDDYY);
}

namespace {

// Ends the run on a refusal under the lock; unwinding unlocks and closes the
// control file.
[[noreturn]] void refuse_locked(const std::string& text, const MessagePosting& post) { refuse_line(text, post.ZUMAIL); }

// Reads the control file from OFFSET to END in one positioned read (none when they
// are the same); ends the run when it cannot.
std::string read_control_bytes(int FH, int64_t offset, int64_t end, const MessagePosting& post) {
    std::string bytes(static_cast<size_t>(end - offset), '\0');
    if (!bytes.empty() &&
        dos_read_at(FH, offset, bytes.data(), static_cast<unsigned>(bytes.size())) != static_cast<long>(bytes.size()))
        refuse_locked("Unable to read =>", post);
    return bytes;
}

bool all_zeros(const std::string& bytes, size_t from, size_t count) {
    return bytes.find_first_not_of('\0', from) >= from + count;
}

// What an append that did not reach the disk whole leaves after the last live record
// LAST: zeros (the file's new length kept, its bytes lost), or the first bytes of
// the record numbered one after it, a live record (a poster ended inside its write).
bool is_lost_append(const std::string& piece, uint16_t last) {
    if (all_zeros(piece, 0, piece.size())) return true;
    const uint16_t next = static_cast<uint16_t>(last + 1);
    const uint8_t start[] = {0, static_cast<uint8_t>(next & 0xFF), static_cast<uint8_t>(next >> 8)};
    for (size_t i = 0; i < piece.size() && i < sizeof start; ++i)
        if (static_cast<uint8_t>(piece[i]) != start[i]) return false;
    return true;
}

// Records read from the end of the control file: with numbers rising record by
// record, the last one and the nine before it hold every number that can share the
// new message's text file (ten numbers a file), so the cost of a posting stays the
// same however long the base grows.
constexpr int64_t tail_records = 10;

// The end of the control file as posting reads it under the lock.
struct ControlTail {
    uint16_t last = 0;              // the last live record's number; 0 when there is none
    int64_t keep = 0;               // the length kept: where the new record goes
    int64_t length = 0;             // the file's length
    int64_t whole = 0;              // the length of the whole records
    std::string piece;              // the bytes after them; those between KEEP and WHOLE are zeros
    std::vector<uint16_t> numbers;  // the numbers of the records read, up to the last live one
    // Where lost records lie before the last live one, and the numbers they get.
    std::vector<std::pair<int64_t, uint16_t>> lost;
};

// All-zero records between two live ones among the records read from FROM: appends
// whose bytes a power loss lost while a later one's stayed. Each run gets the numbers
// between its neighbours, as deleted records, so that no reader takes one for a
// message numbered 0; a run without as many numbers free between them stays.
void note_lost_records(ControlTail& tail, const std::string& bytes, int64_t from) {
    std::vector<uint16_t>& numbers = tail.numbers;
    auto is_lost = [&](size_t i) { return all_zeros(bytes, i * msg_record_size, msg_record_size); };
    for (size_t a = 0; a < numbers.size(); ++a) {
        if (!is_lost(a)) continue;
        size_t b = a;
        while (is_lost(b)) ++b;  // the last record read is live
        // A run that began before the records read has no neighbour before it here.
        if (a == 0 && from != 0) {
            a = b;
            continue;
        }
        const uint32_t before = a == 0 ? 0 : numbers[a - 1];
        if (numbers[b] > before + (b - a)) {
            for (size_t i = a; i < b; ++i) {
                numbers[i] = static_cast<uint16_t>(before + 1 + (i - a));
                tail.lost.emplace_back(from + static_cast<int64_t>(i) * msg_record_size, numbers[i]);
            }
        }
        a = b;
    }
}

// Where the last record that is not all zeros begins before END (a whole number of
// records), or -1 when there is none; read back a few records at a time, so that
// zeros however long take no more memory than that.
int64_t last_live_record(int FH, int64_t end, const MessagePosting& post) {
    for (int64_t from = end; from > 0;) {
        const int64_t step = std::min<int64_t>(from, tail_records * msg_record_size);
        from -= step;
        const std::string bytes = read_control_bytes(FH, from, from + step, post);
        for (int64_t at = step - msg_record_size; at >= 0; at -= msg_record_size)
            if (!all_zeros(bytes, static_cast<size_t>(at), msg_record_size)) return from + at;
    }
    return -1;
}

// The last records of the control file. A trailing run of all-zero records and a
// piece of a record that is_lost_append takes are what lost or cut-off appends left:
// the new record goes in their place. Any other piece, or a last record whose number
// is not above the one before it, is damage that refuses the posting, nothing cut.
ControlTail read_control_tail(int FH, const MessagePosting& post) {
    ControlTail tail;
    tail.length = dos_file_length(FH);
    if (tail.length < 0) refuse_locked("Unable to read =>", post);
    tail.whole = tail.length - tail.length % msg_record_size;
    tail.piece = read_control_bytes(FH, tail.whole, tail.length, post);
    const int64_t live = last_live_record(FH, tail.whole, post);
    tail.keep = live < 0 ? 0 : live + msg_record_size;
    const int64_t from = std::max<int64_t>(0, live - (tail_records - 1) * msg_record_size);
    const std::string bytes = read_control_bytes(FH, from, tail.keep, post);
    for (size_t at = 0; at < bytes.size(); at += msg_record_size)
        tail.numbers.push_back(get_u16(reinterpret_cast<const uint8_t*>(bytes.data()) + at + MSG_NUMBER));
    if (!tail.numbers.empty()) tail.last = tail.numbers.back();
    if (!is_lost_append(tail.piece, tail.last))
        refuse_locked("Damaged, its length is not a whole number of 128-byte records =>", post);
    if (tail.numbers.size() > 1 && tail.last <= tail.numbers[tail.numbers.size() - 2])
        refuse_locked("Damaged, its last record's number is not above the one before it =>", post);
    note_lost_records(tail, bytes, from);
    return tail;
}

// The marker digits that the records read in TAIL give the text file FILE_NUMBER,
// that of BEFORE, with those of the numbers after the last one up to BEFORE (the
// run's earlier messages). Only the ten numbers before BEFORE can share its file, so
// the cost does not grow with the run.
// They are gathered as bits, bit D for the digit '0' + D, which a message's look at
// what the whole-file check found of its file compares without a set made.
using MarkerBits = uint16_t;

MarkerBits marker_bit(char marker) {
    return marker >= '0' && marker <= '9' ? static_cast<MarkerBits>(1u << (marker - '0')) : 0;
}

MarkerBits held_marker_bits(const ControlTail& tail, uint16_t file_number, uint32_t before) {
    MarkerBits held = 0;
    const auto hold = [&](uint32_t number) {
        const MessageTextPlace place = text_place_of(static_cast<uint16_t>(number));
        if (place.file_number == file_number) held |= marker_bit(place.marker_digit);
    };
    for (uint32_t number : tail.numbers) hold(number);
    for (uint32_t n = std::max(tail.last + 1u, before < 10 ? 0u : before - 10u); n < before; ++n) hold(n);
    return held;
}

std::set<char> held_markers(const ControlTail& tail, uint16_t file_number, uint32_t before) {
    const MarkerBits bits = held_marker_bits(tail, file_number, before);
    std::set<char> held;
    for (char digit = '0'; digit <= '9'; ++digit)
        if (bits & marker_bit(digit)) held.insert(digit);
    return held;
}

// The last records read under the lock BASE_LOCK that this takes on the control
// file FH; ends the run when the base takes no further number.
ControlTail tail_under_lock(const RunContext& run, int FH, HeldRange& base_lock, const MessagePosting& post) {
    if (!base_lock.lock(run.DOSSHARE, FH, base_range, post.ZUMAIL, run.lock_wait_tell)) end_run(99);
    ControlTail tail = read_control_tail(FH, post);
    if (tail.last == msg_number_max) refuse_locked("Holds message number 65535, the last there can be =>", post);
    return tail;
}

bool write_records_at(int FH, int64_t offset, const uint8_t* records, size_t count) {
    return write_whole_at(FH, offset, records, count);
}

// Gives each lost record before the last live one its number, deleted, or with
// UNDO its zeros again; false when a write fails.
bool mark_lost_records(int FH, const ControlTail& tail, bool undo) {
    for (const auto& [offset, number] : tail.lost) {
        uint8_t record[msg_record_size] = {};
        if (!undo) {
            record[MSG_DELETED] = 1;
            put_u16(record + MSG_NUMBER, number);
        }
        if (!write_records_at(FH, offset, record, msg_record_size)) return false;
    }
    return true;
}

// Marks the lost records, writes RECORDS in one write where the lost appends were,
// cuts what is left of them and flushes the file; false when any of it fails.
bool append_records(int FH, const std::string& records, const ControlTail& tail) {
    const int64_t end = tail.keep + static_cast<int64_t>(records.size());
    return mark_lost_records(FH, tail, false) &&
           write_records_at(FH, tail.keep, reinterpret_cast<const uint8_t*>(records.data()), records.size()) &&
           (tail.length <= end || dos_truncate(FH, end) == 0) && dos_commit(FH) == 0;
}

// Puts the control file back as it was before the record, the zeros after KEEP by
// making the file longer again; false when it cannot.
bool put_back_control(int FH, const ControlTail& tail) {
    return mark_lost_records(FH, tail, true) && dos_truncate(FH, tail.keep) == 0 &&
           dos_truncate(FH, tail.whole) == 0 &&
           (tail.piece.empty() || write_whole_at(FH, tail.whole, tail.piece));
}

// What the whole-file check found of the text file that a base's numbers fill:
// there or not, and for one there, the markers of the blocks that posting keeps and
// of the blocks after them, which it cuts as no record holds them.
struct TextFileSeen {
    uint16_t file_number = 0;
    bool exists = false;
    std::set<char> kept;
    MarkerBits cut = 0;
};

// Looks at the text file TEXTMSG of the message at PLACE in BASE, HELD the markers
// that the records and the run's earlier messages give it; ends the run when it could
// not take the block as posting writes it: an existing file that cannot be opened for
// writing or holds a block that would show in the message's place, or none in a
// directory that takes no new file (asked once: DIRECTORY_TAKES keeps a yes).
TextFileSeen look_at_text_file(const MessageTextPlace& place, const std::string& TEXTMSG,
                               const std::set<char>& held, const std::string& base, bool& directory_takes) {
    MessagePosting post;
    post.TEXTMSG = TEXTMSG;
    post.MSG_SEP = std::string(SOMID) + place.marker_digit;
    DosHandle text(dos_open(post.TEXTMSG, dos_read_write));
    TextFileSeen seen{place.file_number, text.is_open(), {}, 0};
    if (text.is_open()) {
        find_unheld_texts(text.get(), post, held);
        seen.kept = post.textmsg_kept_markers;
        for (const TextBlock& block : text_blocks_of(post.textmsg_cut)) seen.cut |= marker_bit(block.marker);
    } else if (dos_entry_exists(post.TEXTMSG) ||
               !(directory_takes = directory_takes || dos_directory_takes_new_file(base + "\\ZUMSGS"))) {
        refuse_run(1, post.TEXTMSG);
    }
    return seen;
}

// Whether SEEN, what was found of a text file, answers for the message at PLACE whose
// file HELD gives the markers of: the same file, and no block that was cut held now
// (a block before it may be kept then, as a new look finds).
bool seen_answers(const std::optional<TextFileSeen>& seen, const MessageTextPlace& place, MarkerBits held) {
    return seen && seen->file_number == place.file_number && (seen->cut & held) == 0;
}

// Ends the run when the message at PLACE in BASE would show a block that SEEN, the
// look at its text file, found kept under its marker.
void check_marker_against(const MessageTextPlace& place, const TextFileSeen& seen, const std::string& base) {
    if (!seen.exists || seen.kept.count(place.marker_digit) == 0) return;
    MessagePosting post;
    post.TEXTMSG = message_text_file_name(base, place.file_number);
    post.textmsg_kept_markers = seen.kept;
    check_marker_free(post, place.marker_digit);
}

// Ends the run when the text file of message NUMBER, which follows the records of
// TAIL and the run's earlier messages, could not take its block, as look_at_text_file
// finds. SEEN is what was found of the file that the base's numbers fill: the file is
// looked at again unless seen_answers; then the message's marker is checked against
// the blocks kept.
void check_text_file_takes(uint16_t number, const ControlTail& tail, const std::string& base,
                           std::optional<TextFileSeen>& seen, bool& directory_takes) {
    const MessageTextPlace place = text_place_of(number);
    if (!seen_answers(seen, place, held_marker_bits(tail, place.file_number, number))) {
        seen.reset();
        seen = look_at_text_file(place, message_text_file_name(base, place.file_number),
                                 held_markers(tail, place.file_number, number), base, directory_takes);
    }
    check_marker_against(place, *seen, base);
}

// The last records of the group's base as posting reads them under its lock, which is
// given back at once; ends the run with the line posting would print where it would
// end it.
ControlTail tail_given_back(const RunContext& run) {
    MessagePosting post;
    DosHandle FH = open_control_file(run.message.CTL_MSG_BASE, post.ZUMAIL);
    HeldRange base_lock;
    ControlTail tail = tail_under_lock(run, FH.get(), base_lock, post);
    if (base_lock.release() != 0) end_run(99);
    return tail;
}

// The messages of a run into one base, in the order of the option file, with their
// postings and log lines, the base's control file, and their source texts, each read
// once. The
// steps of a posting read a group from a run: WORK, the run's copy that takes each
// group in turn.
struct BaseBatch {
    std::span<const QueuedGroup> groups;
    std::vector<MessagePosting>& posts;
    // The log lines of the messages in turn, and where each ends among them.
    const std::string& log_lines;
    const std::vector<size_t>& log_line_ends;
    int FH;
    MessageSources& sources;
    RunContext& work;
    // The run as posting the group I holds it.
    const RunContext& group(size_t i) const {
        const QueuedGroup& g = groups[i];
        work.message = g.message;
        work.caller.FNAME = g.FNAME;
        work.caller.LNAME = g.LNAME;
        work.lookup = g.lookup;
        return work;
    }
};

// Runs STEP on each message from the first while none ends the run: returns the
// index of the one that did, its end kept in REFUSAL, or COUNT. The messages before
// it are then posted, as posting them one by one would, before the run ends.
size_t until_refusal(size_t count, std::optional<RunEnd>& refusal, const std::function<void(size_t)>& step) {
    for (size_t i = 0; i < count; ++i) {
        try {
            step(i);
        } catch (const RunEnd& end) {
            refusal = end;
            return i;
        }
    }
    return count;
}

// One text file of a hold: the messages FROM to TO of the batch that take it, the
// file as its first message's posting opened or made it, and their blocks.
struct TextFileRun {
    size_t from = 0;
    size_t to = 0;
    uint16_t file_number = 0;
    MessagePosting post;
    DosHandle text;
    std::string blocks;
};

// What one hold of the base's lock posts: the runs of its text files in the order of
// their numbers, and the refusal or failure that ends the run after them, if any.
struct Hold {
    std::vector<TextFileRun> files;
    std::optional<RunEnd> refusal;
};

// Prepares the messages of BATCH from FROM (before READY) that share their text file,
// the hold's first message FIRST taking the number after TAIL's last: each numbered,
// its block built and checked against what the file keeps, the file opened once and
// read, or made; nothing is written into it. Returns the index of the first message left for the next
// file; a refusal is kept in HOLD, the messages before it prepared.
size_t prepare_text_file_run(const BaseBatch& batch, size_t first, size_t from, size_t ready,
                             const ControlTail& tail, Hold& hold) {
    const auto number_of = [&](size_t i) { return tail.last + 1u + static_cast<uint32_t>(i - first); };
    const auto file_of = [](uint32_t number) { return text_place_of(static_cast<uint16_t>(number)).file_number; };
    const uint16_t file_number = file_of(number_of(from));
    // A number past the last there can be stays with the run, to be refused in turn.
    size_t end = from;
    while (end < ready && (number_of(end) > msg_number_max || file_of(number_of(end)) == file_number)) ++end;
    TextFileRun run;
    run.from = from;
    run.file_number = file_number;
    run.to = from + until_refusal(end - from, hold.refusal, [&](size_t i) {
        MessagePosting& post = batch.posts[from + i];
        const uint32_t number = number_of(from + i);
        if (number > msg_number_max) refuse_locked("Holds message number 65535, the last there can be =>", post);
        put_u16(post.MSG_REC + MSG_NUMBER, static_cast<uint16_t>(number));
        const std::string block = build_message_block(batch.group(from + i), post, batch.sources);
        if (i == 0) {
            run.post = post;
            // The hold's earlier numbers, whose records are not appended yet, count as held.
            run.text = open_text_for_blocks(run.post, held_markers(tail, file_number, number));
        } else {
            check_marker_free(run.post, post.MSG_SEP.back());
        }
        run.blocks += block;
    });
    const size_t to = run.to;
    if (to > from) hold.files.push_back(std::move(run));
    return to;
}

// Drops the prepared files of HOLD from FIRST on, none of them written: those made
// for them are removed again.
void drop_text_files(Hold& hold, size_t first) {
    for (size_t i = first; i < hold.files.size(); ++i)
        if (hold.files[i].post.textmsg_created) dos_delete(hold.files[i].post.TEXTMSG);
    hold.files.resize(first);
}

// Puts the text files of HOLD from FIRST on back as they were, their blocks written
// but not flushed, and drops them.
void put_back_text_files(Hold& hold, size_t first) {
    for (size_t i = first; i < hold.files.size(); ++i) {
        hold.files[i].text.close();
        undo_message_text(hold.files[i].post);
    }
    hold.files.resize(first);
}

// Has the hold that took the base's lock at LOCKED_AT lasted batch_lock_ticks? Then
// the text files it has not finished wait for the next hold, the refusal that one of
// them would have met left to it.
bool hold_is_over(Hold& hold, uint32_t locked_at) {
    if (dos_ticks() - locked_at < batch_lock_ticks) return false;
    hold.refusal.reset();
    return true;
}

// Flushes HOLD's text files in turn, then their directory once when one of them was
// made. A file after the first whose flush would come after batch_lock_ticks since
// LOCKED_AT is put back, with the rest, for the next hold. A failed flush ends the run
// after the files before it (kept in HOLD's refusal): the failed one and those after
// it, written but maybe not on the disk, are put back as they were.
void commit_text_files(Hold& hold, uint32_t locked_at) {
    const MessagePosting* made = nullptr;
    for (size_t i = 0; i < hold.files.size(); ++i) {
        TextFileRun& file = hold.files[i];
        if (i > 0 && hold_is_over(hold, locked_at)) {
            put_back_text_files(hold, i);
            break;
        }
        try {
            commit_message_text(file.text, file.post);
        } catch (const RunEnd& end) {
            hold.refusal = end;
            put_back_text_files(hold, i + 1);
            hold.files.pop_back();
            break;
        }
        if (file.post.textmsg_created) made = &file.post;
    }
    // The names of the files made reach the disk before the records that name them, as
    // far as the file system lets its directory be flushed.
    if (made != nullptr) dos_commit_entry(made->TEXTMSG);
}

// Writes the blocks of HOLD's text files, each file's in one write, then flushes them
// all (commit_text_files). Each file's way to the disk starts as it is written, so
// that the flushes that follow find the file system's journal taking them together
// instead of one commit each. A file after the first waits for the next hold once
// batch_lock_ticks have passed since LOCKED_AT: it is dropped with the rest, nothing
// of them written (or, once written, put back). A failed write ends the run after the files before it (kept in
// HOLD's refusal), the failed one left as it was.
void write_text_files(Hold& hold, uint32_t locked_at) {
    size_t written = 0;
    for (; written < hold.files.size(); ++written) {
        TextFileRun& file = hold.files[written];
        if (written > 0 && hold_is_over(hold, locked_at)) break;
        try {
            BUILD_NEXT_MESSAGE_ZU16(file.text, file.post, file.blocks);
            // A file flushed right away gains nothing from the start.
            if (hold.files.size() > 1) dos_start_commit(file.text.get());
        } catch (const RunEnd& end) {
            hold.refusal = end;
            hold.files.erase(hold.files.begin() + static_cast<std::ptrdiff_t>(written));
            break;
        }
    }
    drop_text_files(hold, written);
    commit_text_files(hold, locked_at);
}

// Appends the records of HOLD's messages to the control file in one write, where
// TAIL's lost appends were, and flushes it; on a failure puts the control file and
// the text files back and ends the run.
void append_hold_records(const BaseBatch& batch, const Hold& hold, const ControlTail& tail) {
    const size_t from = hold.files.front().from;
    std::string records;
    records.reserve((hold.files.back().to - from) * msg_record_size);
    for (size_t i = from; i < hold.files.back().to; ++i)
        records.append(reinterpret_cast<const char*>(batch.posts[i].MSG_REC), msg_record_size);
    if (append_records(batch.FH, records, tail)) return;
    // The texts stay when their records may: a block that no record holds shows to no
    // reader, a record without its block would. Each text file is put back in turn,
    // whether the one before could be or not.
    const bool control_back = put_back_control(batch.FH, tail);
    bool put_back = control_back;
    for (const TextFileRun& file : hold.files)
        if (control_back) put_back = undo_message_text(file.post) && put_back;
    refuse_locked(put_back ? write_failed_text : write_failed_after_cut_text, batch.posts[from]);
}

// Posts, under one hold of the base's lock (taken on TAIL), the messages of BATCH from
// FROM (before READY), text file by text file: all prepared first, then every file's
// blocks written, then all of them flushed, then all their records in one write and one flush, then
// their log lines in one write. Returns the index of the first message left for the
// next hold; a refusal or failure ends the run after the messages before it.
size_t post_hold(const BaseBatch& batch, size_t from, size_t ready, const ControlTail& tail, uint32_t locked_at) {
    Hold hold;
    size_t prepared_bytes = 0;
    for (size_t at = from; at < ready && !hold.refusal && prepared_bytes < batch_blocks_most_bytes;) {
        at = prepare_text_file_run(batch, from, at, ready, tail, hold);
        if (!hold.files.empty()) prepared_bytes += hold.files.back().blocks.size();
    }
    write_text_files(hold, locked_at);
    if (hold.files.empty()) throw *hold.refusal;
    append_hold_records(batch, hold, tail);
    const TextFileRun& last = hold.files.back();
    // A run that ends here leaves the files after its last one as they are.
    if (!hold.refusal)
        cut_blocks_after(batch.groups[from].message.CTL_MSG_BASE, last.file_number);
    const size_t lines_from = from == 0 ? 0 : batch.log_line_ends[from - 1];
    WRITE_LOG_LINE(batch.work, batch.log_lines.substr(lines_from, batch.log_line_ends[last.to - 1] - lines_from));
    if (hold.refusal) throw *hold.refusal;
    return last.to;
}

}  // namespace

DosHandle open_control_file(const std::string& base, std::string& ZUMAIL) {
    ZUMAIL = control_file_name(base);
    DosHandle FH(dos_open(ZUMAIL, dos_read_write));
    if (!FH.is_open()) refuse_open(1, ZUMAIL);
    return FH;
}

void check_message_can_be_posted(const RunContext& run) {
    MessagePosting post;
    DosHandle FH = open_control_file(run.message.CTL_MSG_BASE, post.ZUMAIL);
    build_record_and_check_area(run, post);
}

// One base as the whole-file check has read it: its last records, as last read, and
// what was found of the text file its numbers fill. The check is advisory (posting
// reads the base again under its lock, and refuses there what changed since), so a
// message whose text file was looked at already is checked against what was found,
// without the lock. A file not looked at yet is looked at under the lock, with the
// base read again: no other poster makes or fills it meanwhile, and the numbers the
// look counts as held are the base's at that moment.
struct CheckedBases::Base {
    std::optional<ControlTail> tail;
    std::optional<TextFileSeen> text;
    bool directory_takes = false;  // its ZUMSGS was found to take a new file
};

CheckedBases::CheckedBases() = default;
CheckedBases::CheckedBases(CheckedBases&&) noexcept = default;
CheckedBases::~CheckedBases() = default;

void CheckedBases::check_takes_message(const RunContext& run, const std::string& identity, uint32_t earlier) {
    const std::string& base = run.message.CTL_MSG_BASE;
    std::unique_ptr<Base>& found = bases_[identity];
    if (!found) found = std::make_unique<Base>();
    if (found->tail) {
        const uint32_t number = found->tail->last + 1u + earlier;
        const MessageTextPlace place = text_place_of(static_cast<uint16_t>(number));
        if (number <= msg_number_max &&
            seen_answers(found->text, place, held_marker_bits(*found->tail, place.file_number, number))) {
            check_marker_against(place, *found->text, base);
            return;
        }
    }
    MessagePosting post;
    DosHandle FH = open_control_file(base, post.ZUMAIL);
    HeldRange base_lock;
    // A refusal on reading it keeps nothing: the next group into the base reads it again.
    ControlTail tail = tail_under_lock(run, FH.get(), base_lock, post);
    if (found->tail && found->tail->last != tail.last) found->text.reset();
    found->tail = std::move(tail);
    const uint32_t number = found->tail->last + 1u + earlier;
    if (number > msg_number_max)
        refuse_locked("Would pass message number 65535, the last there can be, with the run's messages =>", post);
    check_text_file_takes(static_cast<uint16_t>(number), *found->tail, base, found->text, found->directory_takes);
    if (base_lock.release() != 0) end_run(99);
}

void take_group(QueuedGroup& group, const RunContext& run) {
    group.message = run.message;
    group.FNAME = run.caller.FNAME;
    group.LNAME = run.caller.LNAME;
    group.lookup = run.lookup;
}

QueuedGroup queued_group_of(const RunContext& run) {
    QueuedGroup group;
    take_group(group, run);
    return group;
}

MessagePosting ADD_RECORD_TO_MESSAGE_CTL(const RunContext& run) {
    const QueuedGroup group = queued_group_of(run);
    return post_into_base(run, std::span(&group, 1)).front();
}

std::vector<MessagePosting> post_into_base(const RunContext& run, std::span<const QueuedGroup> groups) {
    std::string ZUMAIL;
    DosHandle FH = open_control_file(groups.front().message.CTL_MSG_BASE, ZUMAIL);
    std::vector<MessagePosting> posts(groups.size());
    std::string log_lines;
    std::vector<size_t> log_line_ends(groups.size());
    std::optional<RunEnd> refusal;
    MessageSources sources;
    RunContext work = run;
    const BaseBatch batch{groups, posts, log_lines, log_line_ends, FH.get(), sources, work};
    // ZUMDIR.BBS read once for each spelling of the base the groups give.
    std::map<std::string, int> areas;
    const size_t ready = until_refusal(groups.size(), refusal, [&](size_t i) {
        posts[i].ZUMAIL = ZUMAIL;
        const RunContext& group = batch.group(i);
        const std::string& base = group.message.CTL_MSG_BASE;
        auto area = areas.find(base);
        if (area == areas.end()) area = areas.emplace(base, CHECK_MSG_AREA_TYPE(group)).first;
        build_record_and_check_area(group, posts[i], area->second);
        append_log_line(log_lines, group, posts[i]);
        log_line_ends[i] = log_lines.size();
    });
    for (size_t from = 0; from < ready;) {
        HeldRange base_lock;
        const ControlTail tail = tail_under_lock(run, FH.get(), base_lock, posts[from]);
        from = post_hold(batch, from, ready, tail, dos_ticks());
        if (base_lock.release() != 0) end_run(99);
    }
    if (refusal) throw *refusal;
    return posts;
}

uint16_t next_message_number(const RunContext& run) { return static_cast<uint16_t>(tail_given_back(run).last + 1); }
