// Helpers of the platform tests: a drive mapped onto a temporary directory.
#pragma once

#include <cstdlib>
#include <string>

#include "common/test_support.h"

// Sets an environment variable for the life of the object and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// A temporary directory that is drive C:, with D: left unmapped.
struct MappedDrive {
    TempDir root;
    ScopedEnv drive_c{"MEMOCAST_DRIVE_C", root.path().c_str()};
    ScopedEnv drive_d{"MEMOCAST_DRIVE_D", nullptr};
};
