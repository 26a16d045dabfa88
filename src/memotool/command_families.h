// memotool's command line: the family of commands that the first argument names, and
// the usage summary after bad arguments.
#pragma once

#include <string>
#include <vector>

// ARGS are the program's arguments after its name. Runs the command and returns its
// exit status (command_status.h); the usage summary follows a family's own line when
// the arguments are bad, and stands alone when they name no family.
int RUN_MEMOTOOL(const std::vector<std::string>& args);
