#include "driver/run_driver.h"

#include <cstdio>
#include <cstring>

#include "build_version.h"
#include "driver/command_line.h"
#include "driver/help_and_banner.h"
#include "host/share_locks.h"
#include "posting/caller_message_scan.h"
#include "posting/host_paths.h"
#include "posting/option_file.h"
#include "posting/text_charset.h"
#include "run/run_end.h"
#include "users/find_user.h"

namespace {

// A Linux shell's --help and --version, answered alone, before the banner clears the
// screen; the DOS options and their texts stay as they are.
void answer_linux_help(int argc, char** argv) {
    if (argc != 2) return;
    if (std::strcmp(argv[1], "--help") == 0) {
        HELP();
        end_run(0);
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("memocast %s (commit %s)\n", memocast_version, memocast_commit);
        end_run(0);
    }
}

}  // namespace

int MAIN(RunContext& run, int argc, char** argv) {
    answer_linux_help(argc, argv);
    OWNERSHIP();
    if (argc < 2 || argv[1][0] == '?') {
        HELP();
        end_run(0);
    }
    run.DOSSHARE = IS_SHARE_LOADED();

    // The host's directory is needed before the options are even looked at.
    take_zupath(run.paths);
    PROCESS_COMMAND_LINE(run.options, argc, argv);
    derive_host_paths(run.paths);
    run.utf8_texts = take_text_charset();

    const RunOptions& o = run.options;
    const bool caller_looked_up = o.GOT_SLASH_U == 1 && o.GOT_SLASH_N == 0;
    identify_caller(run);
    if (caller_looked_up && !o.PARMM.empty()) return TO_BE_CHECKED_MESSAGE_BASE(run);

    // A run that would be refused part-way writes nothing: the whole option file is
    // checked before the caller's level changes and the first message is posted.
    // The postings take the text that the check read.
    const OptionFileText options_file = read_option_file(run);
    check_option_file(run, options_file);
    if (caller_looked_up && o.PARMAN.size() == 1) {
        FIND_USER(run, LevelStep::test_and_change);
        check_caller_level(o, run.lookup);
    }
    return CHECK_FOR_CONTROL_FILE(run, options_file);
}
