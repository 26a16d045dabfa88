/*
 * Sets up what a driver test compares: a directory tree for the program to run in, and the text it
 * should print there. The constructor makes the main directory, write_zu_text fills it, and
 * options then builds the environment that run_memocast hands to the binary. zupath_value is the
 * spelling that goes into ZUPATH and zupath_text the one to look for in the output, so a test must
 * pass the same form to options and zupath_text. The text of banner is compared byte for byte,
 * blanks included.
 */
#include "driver/driver_fixture.h"

#include "banner_values.h"
#include "platform/dos_text.h"

std::string zu_form_name(const ::testing::TestParamInfo<ZuForm>& info) {
    return info.param == ZuForm::dos ? "DosZupath" : "HostZupath";
}

HostTree::HostTree() { make_dirs(root / "zu"); }

void HostTree::write_zu_text(const std::string& name, const std::string& text) const {
    write_file(zu_file(name), dos_text_image(text));
}

std::string HostTree::zupath_value(ZuForm form) const {
    return form == ZuForm::dos ? "c:\\zu" : root / "zu";
}

// The host form is upper-cased as a whole, temporary directory included, so it suits comparing
// printed text but may not open a file on a case-sensitive system.
std::string HostTree::zupath_text(ZuForm form) const {
    return form == ZuForm::dos ? "C:\\ZU\\" : upper(root / "zu/");
}

ProcessOptions HostTree::options(ZuForm form, bool with_zupath) const {
    ProcessOptions o;
    o.cwd = root.path();
    // The drive is mapped in both forms, since the arguments and ZU.CNF of a host-form run can
    // still name C: paths.
    o.env["MEMOCAST_DRIVE_C"] = root.path();
    if (with_zupath) o.env["ZUPATH"] = zupath_value(form);
    return o;
}

RunResult run_memocast(const std::vector<std::string>& args, const ProcessOptions& options) {
    return run_program(MEMOCAST_BIN, args, options);
}

std::string banner() {
    return std::string("\nAuthor  : ") + banner_author +
           " \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB    NET/NODE: " + banner_netnode +
           "\nVersion : 4.0 ( For ZU 19+ )  \xBA MEMOCAST \xBA    Modem   : " + banner_modem +
           "\nReleased: Apr  24, 1994       \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC    Voice   : " +
           banner_voice + "\n\n";
}

const char help_output[] =
    "Syntax:  MEMOCAST /I[filename.ext] [/Ax|*] [/U] [/Mmessage.pth] [/N]\n"
    "\n"
    "/Ax Access level (x) from _USER.CTL of caller to receive message if using /U\n"
    "/I  Name of option file containing message details.  Default is MEMOCAST.OPT. \n"
    "/U  Use ZUUSER.BBS to determine the 'To' field, not the option file.\n"
    "/M  Check specified message base for a message from this caller.    \n"
    "/R  Reverse the From: and To: fields.                               \n"
    "/N  No check of _USER.CTL for addressee.                            \n"
    "/F  Copy the text files as they are; placeholders are not replaced.\n"
    "/L  Accepted for compatibility; it has no effect.                 \n"
    "--help shows this text, --version the version and build.          \n"
    "\n"
    "Eg: MEMOCAST /Imemocast.inp      (Looks in MEMOCAST.INP for details)\n"
    "Eg: MEMOCAST /I                  (Looks in MEMOCAST.OPT for details)\n"
    "Eg: MEMOCAST /Mc:\\biograph /aFT  (Scans C:\\BIOGRAPH for msg from this caller) \n"
    "                                 (If caller is F level s/he is changed to T) \n"
    "Eg: MEMOCAST /I /U /aX           (Looks in ZUUSER.BBS for 'To' field and \n"
    "                                 (sends msg if caller is X access level) \n"
    "\n"
    "Search order for option file is ZUPATH, LAN Path; for ZUMDIR.BBS it is BBS/CBS \n"
    "path, LAN path, ZUPATH. A MEMOCAST.LOG is written to LOG path or ZUPATH.\n";

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string exactly(const std::string& text) {
    std::string re = "^";
    for (char c : text) {
        // Each character with a meaning in the pattern gets a backslash, so a+b gives ^a\+b$ and
        // matches only a+b.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return re + "$";
}
