// memotool options check|preview: an option file looked at as memocast would post it,
// in the host that ZUPATH and the drive mappings name, without writing anything.
#pragma once

#include <string>
#include <vector>

#include "memotool/command_table.h"
#include "memotool/tool_run.h"

// WORDS: check or preview, then the option file (memocast's /I name, or a path of
// its own) and the flags that stand for memocast's options. Exit 0 when memocast
// would post every group, 1 when it would refuse the run, 2 for bad arguments.
int run_options_command(const ToolRun& tool, const std::vector<std::string>& words);
// The options commands' table, for the usage and the completion.
CommandTable options_table();
