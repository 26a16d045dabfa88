// memotool's command line: the family of commands that the first argument names,
// the flags every command reads, the help texts and the version.
#pragma once

#include <string>
#include <vector>

#include "memotool/command_table.h"

// ARGS are the program's arguments after its name. Runs the command and returns its
// exit status (command_status.h). Texts are typed and shown in CHARSET, the
// terminal's character set; the first form takes the locale's.
int run_memotool(const std::vector<std::string>& args);
int run_memotool(const std::vector<std::string>& args, const std::string& charset);

// Every family's table, in the order of the general help.
std::vector<CommandTable> command_tables();
