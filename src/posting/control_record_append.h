// Posting one message: area and privacy rules, then, under the lock on the whole
// control file, the next number, the text block, the control record and the log line.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dos_handle.h"
#include "posting/message_posting.h"
#include "run/run_context.h"

// BASE's control file, opened for reading and writing, its DOS name in ZUMAIL; ends
// the run (99), the name in the error line, when it cannot be.
DosHandle open_control_file(const std::string& base, std::string& ZUMAIL);
// Posts the message of the current option-file group; returns only when it is
// posted, with what the posting wrote (the record, its text file and marker), and
// ends the run on every failure, leaving the base as it was.
MessagePosting ADD_RECORD_TO_MESSAGE_CTL(const RunContext& run);

// The most messages that one hold of a base's lock posts, and about the longest it is
// held for (one second; it is looked at before the blocks of each text file of the
// hold after the first are written), so that
// the other posters, who wait up to about ten seconds, are not starved.
inline constexpr size_t batch_messages_max = 100;
inline constexpr uint32_t batch_lock_ticks = 18;
// A hold prepares no further text file once the blocks it has built hold this many
// bytes, so that its memory stays bounded however long the texts are (each up to
// 16 MB); the rest go to the next hold.
inline constexpr size_t batch_blocks_most_bytes = size_t{16} << 20;
// One group of the option file waiting to be posted: what differs from group to
// group of a run, the message, the addressee's names and what its look-up found.
struct QueuedGroup {
    MessageDetails message;
    std::string FNAME;
    std::string LNAME;
    LookupResult lookup;
};
// The group that RUN holds now, into GROUP (whose strings keep their room) or made.
void take_group(QueuedGroup& group, const RunContext& run);
QueuedGroup queued_group_of(const RunContext& run);
// Posts the messages of GROUPS, consecutive groups of RUN's option file into the same
// base (at most batch_messages_max), as posting them one by one would, under one
// hold of the base's lock: every text file they take prepared first, then each
// file's blocks in one write and one flush, the directory flushed once when a file
// was made, then all their records in one write and one flush, then their log lines
// in one write. Returns what each posting wrote, in order, when all are posted; ends
// the run on the first failure or refusal, the messages before it posted and the base
// as they left it.
std::vector<MessagePosting> post_into_base(const RunContext& run, std::span<const QueuedGroup> groups);

// Ends the run with the refusal that posting the current group would meet before
// its base is locked: the control file cannot be opened, the area or the privacy
// refuses the message, or its Net/Node id does not fit. Writes nothing and holds no
// lock; returns when none of these stands. (Whether its text file can be read is
// open_message_source's.)
void check_message_can_be_posted(const RunContext& run);

// What the whole-file check has read of the bases that a run's groups go into, kept
// for the run's later groups, so that a long run costs the check about nothing a
// message: each base's last records are read once, under its lock, and each text
// file that its numbers fill is looked at once (an existing one's blocks and markers
// found, a missing one's directory asked whether it takes a new file); each later
// group into the base takes its number from what was read and the run's groups that
// passed before it.
class CheckedBases {
public:
    CheckedBases();
    CheckedBases(CheckedBases&&) noexcept;
    ~CheckedBases();
    // Ends the run with the refusal that posting the current group would meet under
    // its base's lock, the run's EARLIER messages into the same base posted before it:
    // a damaged control file, no number left, a text file that cannot take the block.
    // IDENTITY is the base's base_identity. Writes nothing; holds no lock when it
    // returns.
    void check_takes_message(const RunContext& run, const std::string& identity, uint32_t earlier);

private:
    struct Base;
    std::map<std::string, std::unique_ptr<Base>> bases_;  // by base_identity
};

// The steps of a posting before the lock: the record's fields in POST.MSG_REC (all
// but the number) and the date and time texts, after the area, privacy and Net/Node
// rules that can refuse the message and end the run.
void build_record_and_check_area(const RunContext& run, MessagePosting& post);
// The same with the area type AREA that CHECK_MSG_AREA_TYPE gave the group's base.
void build_record_and_check_area(const RunContext& run, MessagePosting& post, int area);
// The number that posting the current group would give its message now, read as
// posting reads it under the base's lock, which is given back at once; nothing is
// written. Ends the run with the line posting would print where it would end it.
uint16_t next_message_number(const RunContext& run);
