// memotool base list|show|check|export: a message base's control records and texts,
// shown and checked as the host and MEMOCAST read them.
#pragma once

#include <string>
#include <vector>

#include "memotool/command_table.h"
#include "memotool/tool_run.h"

// WORDS are the arguments after "base". Returns the exit status: 0 done (the base
// sound, for check), 1 not done or problems found, 2 bad arguments.
int run_base_command(const ToolRun& tool, const std::vector<std::string>& words);
// The base commands' table, for the usage and the completion.
CommandTable base_table();
