// A host tree in a temporary directory and the exact texts the program prints, for
// runs of build/memocast and for in-process calls of the driver.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_support.h"

// How ZUPATH names the host's directory: through drive C (MEMOCAST_DRIVE_C mapped to
// the tree's root, ZUPATH=c:\zu) or as a host path.
enum class ZuForm { dos, host };
// Names the instances of tests run with both forms.
std::string zu_form_name(const ::testing::TestParamInfo<ZuForm>& info);

class HostTree {
public:
    HostTree();
    // A file in the host's main directory (the "zu" folder of the tree).
    std::string zu_file(const std::string& name) const { return root / ("zu/" + name); }
    // Writes a DOS text file (CR LF line ends) into the main directory.
    void write_zu_text(const std::string& name, const std::string& text) const;
    // The value given to ZUPATH, and the normalised path text the program derives.
    std::string zupath_value(ZuForm form) const;
    std::string zupath_text(ZuForm form) const;
    // The environment of a run: the drive mapping and, unless left out, ZUPATH.
    ProcessOptions options(ZuForm form, bool with_zupath = true) const;

    TempDir root;
};

// Runs build/memocast with ARGS.
RunResult run_memocast(const std::vector<std::string>& args, const ProcessOptions& options);

// What every run prints first, and the help text.
std::string banner();
extern const char help_output[];

// Upper-cases a-z only, as the program does with paths.
std::string upper(std::string text);

// A POSIX extended regular expression that matches exactly TEXT, for death tests.
std::string exactly(const std::string& text);
