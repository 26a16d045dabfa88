// The help text and the banner every run shows first.
#pragma once

int HELP();
int OWNERSHIP();
