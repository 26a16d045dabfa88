// Helpers of the platform tests: a drive mapped onto a temporary directory.
#pragma once

#include <cstdlib>
#include <string>

#include "common/scoped_env.h"
#include "common/test_support.h"

// A temporary directory that is drive C:, with D: left unmapped.
struct MappedDrive {
    TempDir root;
    ScopedEnv drive_c{"MEMOCAST_DRIVE_C", root.path().c_str()};
    ScopedEnv drive_d{"MEMOCAST_DRIVE_D", nullptr};
};
