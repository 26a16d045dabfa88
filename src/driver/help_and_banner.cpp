/*
 * Writes the two fixed screens of a run to standard output: the help text, and a cleared screen
 * with a three-row banner around the program's name. A banner row is a left label and value, one
 * slice of the box, then a right label and value; the values come from banner_values.h and from
 * the constants here. Neither function ends the run; that decision stays with the caller.
 */
#include "driver/help_and_banner.h"

#include <cstdio>

#include "banner_values.h"
#include "platform/dos_console.h"

namespace {

constexpr const char help_text[] =
    "Syntax:  MEMOCAST /I[filename.ext] [/Ax|*] [/U] [/Mmessage.pth] [/N]\n\n"
    "/Ax Access level (x) from _USER.CTL of caller to receive message if using /U\n"
    "/I  Name of option file containing message details.  Default is MEMOCAST.OPT. \n"
    "/U  Use ZUUSER.BBS to determine the 'To' field, not the option file.\n"
    "/M  Check specified message base for a message from this caller.    \n"
    "/R  Reverse the From: and To: fields.                               \n"
    "/N  No check of _USER.CTL for addressee.                            \n"
    "/F  Copy the text files as they are; placeholders are not replaced.\n"
    "/L  Accepted for compatibility; it has no effect.                 \n"
    "--help shows this text, --version the version and build.          \n\n"
    "Eg: MEMOCAST /Imemocast.inp      (Looks in MEMOCAST.INP for details)\n"
    "Eg: MEMOCAST /I                  (Looks in MEMOCAST.OPT for details)\n"
    "Eg: MEMOCAST /Mc:\\biograph /aFT  (Scans C:\\BIOGRAPH for msg from this caller) \n"
    "                                 (If caller is F level s/he is changed to T) \n"
    "Eg: MEMOCAST /I /U /aX           (Looks in ZUUSER.BBS for 'To' field and \n"
    "                                 (sends msg if caller is X access level) \n\n"
    "Search order for option file is ZUPATH, LAN Path; for ZUMDIR.BBS it is BBS/CBS \n"
    "path, LAN path, ZUPATH. A MEMOCAST.LOG is written to LOG path or ZUPATH.\n";

constexpr const char version_text[] = "4.0 ( For ZU 19+ ) ";
constexpr const char release_text[] = "Apr  24, 1994      ";
// Each left value fills 19 columns and each right value 17 (sizeof also counts the closing zero,
// hence the - 1). With 10-column labels and one blank, the box starts after 10 + 19 + 1 = 30
// columns in every row; a value of another width would break its edges.
static_assert(sizeof version_text - 1 == 19 && sizeof release_text - 1 == 19);
static_assert(sizeof banner_author - 1 == 19 && sizeof banner_netnode - 1 == 17);
static_assert(sizeof banner_modem - 1 == 17 && sizeof banner_voice - 1 == 17);

// The three rows of the box around the program's name, in code page 437.
constexpr const char box_top[] = "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB";
// The blank after the first \xBA also ends the hex escape, which would otherwise take in a
// following letter from A to F.
constexpr const char box_middle[] = "\xBA MEMOCAST \xBA";
constexpr const char box_bottom[] = "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC";

void banner_line(const DosConsole& console, const char* left_label, const char* left_value, const char* box_row,
                 const char* right_label, const char* right_value) {
    std::printf("\n%s%s ", left_label, left_value);
    // 12 is the byte length of each box row: two corners or sides and the ten characters between
    // them.
    con_write_cp437(console, box_row, 12);
    std::printf("    %s%s", right_label, right_value);
}

}  // namespace

int HELP() {
    std::fputs(help_text, stdout);
    return 0;
}

int OWNERSHIP() {
    // Standard output is asked once what it is, for the screen and all three rows.
    const DosConsole console = con_standard_output();
    con_clear_screen(console);
    banner_line(console, "Author  : ", banner_author, box_top, "NET/NODE: ", banner_netnode);
    banner_line(console, "Version : ", version_text, box_middle, "Modem   : ", banner_modem);
    banner_line(console, "Released: ", release_text, box_bottom, "Voice   : ", banner_voice);
    // A row starts with its line end and has none behind it, so the last one is closed here and a
    // blank line follows.
    std::printf("\n\n");
    return 0;
}
