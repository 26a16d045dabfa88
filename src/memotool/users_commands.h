// memotool users ...: the host's user file maintained through the record manager,
// every operation under the record manager's region locks.
#pragma once

#include <string>
#include <vector>

#include "memotool/command_table.h"
#include "memotool/tool_run.h"

// WORDS are the arguments after "users". Returns the exit status: 0 done, 1 not
// done (the line printed says why), 2 bad arguments.
int run_users_command(const ToolRun& tool, const std::vector<std::string>& words);
// The users commands' table, for the usage and the completion.
CommandTable users_table();
