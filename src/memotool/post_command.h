// memotool post: one message posted from the command line, its text from a file or
// standard input, through memocast's own steps (the whole check, the base's lock, the
// record, the block, the log line) in the host that ZUPATH and the drive mappings name.
#pragma once

#include <string>
#include <vector>

#include "memotool/command_table.h"
#include "memotool/tool_run.h"

// WORDS are the arguments after "post". Returns the exit status: 0 posted (the base
// and the new number printed), 1 refused (memocast's line on standard error, nothing
// written), 2 bad arguments.
int run_post_command(const ToolRun& tool, const std::vector<std::string>& words);
// The post command's table, for the usage and the completion.
CommandTable post_table();
