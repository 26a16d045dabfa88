// memotool demo DIR: a complete small host tree to run MEMOCAST against.
#pragma once

#include <string>
#include <vector>

#include "memotool/command_table.h"
#include "memotool/tool_run.h"

// WORDS are the arguments after "demo". Returns the exit status: 0 written, 1 the
// directory holds files already or a file could not be written, 2 bad arguments.
int run_demo_command(const ToolRun& tool, const std::vector<std::string>& words);
// The demo command's table, for the usage and the completion.
CommandTable demo_table();
