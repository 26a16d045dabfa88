// memotool lock: the posters' lock taken on a file and held for a while, so that a
// sysop can see a node across the share wait for it; with --test, one look whether
// another program holds a conflicting lock on the file.
#pragma once

#include <string>
#include <vector>

#include "memotool/command_table.h"
#include "memotool/tool_run.h"

// WORDS are the arguments after "lock". Returns the exit status: 0 locked (for
// --test: nothing held by another), 1 not locked, held by another or not openable,
// 2 bad arguments.
int run_lock_command(const ToolRun& tool, const std::vector<std::string>& words);
// The lock command's table, for the usage and the completion.
CommandTable lock_table();
