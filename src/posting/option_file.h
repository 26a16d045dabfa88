// The option file: eight-line groups, one message each.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_text.h"
#include "posting/message_posting.h"
#include "run/run_context.h"

// The most characters the fields of a group take; a longer value refuses the group.
inline constexpr size_t ctl_text_file_max = 79;
inline constexpr size_t ctl_msg_base_max = 62;   // the longest whose text file names fit
inline constexpr size_t name_field_max = 30;     // FROM and TO
inline constexpr size_t about_max = 30;          // longer subjects are cut

// The option file as it was read once, for the whole-file check and then the
// postings, so that both take the same groups: where it was found, and its text as
// the text reader gets it (without CRs, up to a Ctrl-Z).
struct OptionFileText {
    std::string path;
    std::string text;
};
// Finds the option file PARMI (in ZUPATH, else in the LAN path) and reads it; ends the
// run (99) when it is in neither place.
OptionFileText read_option_file(const RunContext& run);

// Posts one message per complete group of the option file, each into run.message,
// and adds what each posting wrote to POSTED when given; returns 0 at its end. Ends
// the run (99) when a group is malformed.
int CHECK_FOR_CONTROL_FILE(RunContext& run, const OptionFileText& options_file,
                           std::vector<MessagePosting>* posted = nullptr);
// What the whole-file check found of one group of the option file.
struct GroupVerdict {
    int LINE = 0;   // the option-file line that begins the group
    int lines = 0;  // its lines read: 8, or fewer for a group cut short at the end of
                    // the file (which posting drops without a word) or by a line
                    // without a bar
    int CODE = 0;   // 0 when posting would take the group (or drop it, cut short);
                    // else the exit code posting would end the run with, its line
                    // printed before
};
// Hears the verdict on each group with the run as posting would hold it for that
// group: its message details, the addressee's names and the look-up's totals.
using GroupSink = std::function<void(const RunContext& group, const GroupVerdict& verdict)>;
// The posting run's sink: the first group refused ends the run with its code.
void stop_at_refusal(const RunContext& group, const GroupVerdict& verdict);

// Reads the whole option file as CHECK_FOR_CONTROL_FILE does and checks every group
// without writing anything: its lines, bars and end mark, its field lengths, the
// addressee (without /U and /N), the base's control file, area and privacy rules
// and Net/Node id, and its text file. Each group's check prints what posting would
// print at its refusal and hands its verdict to SINK, then the next group is read.
// Returns at the end of the file, with the user pair it opened kept in RUN for the
// postings; with stop_at_refusal only when every group would be posted.
void check_option_file(RunContext& run, const OptionFileText& options_file,
                       const GroupSink& sink = stop_at_refusal);
// The same check of an option file already opened as the text FILE (a file, or bytes
// in memory); NAME is what its error lines call it.
void check_option_text(RunContext& run, DosTextFile* file, const std::string& name,
                       const GroupSink& sink = stop_at_refusal);
