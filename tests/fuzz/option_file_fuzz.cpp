// The option file's whole check on fuzzed bytes, read from memory, against the demo
// host made once: each group's lines, bars and end mark, its field lengths, the
// addressee in the user file, the base, its area and privacy rules, the Net/Node id
// and the text file, as memocast /I checks them before its first write.
#include "posting/host_paths.h"
#include "fuzz/fuzz_support.h"
#include "memotool/command_families.h"
#include "platform/dos_handle.h"
#include "posting/option_file.h"

namespace {

// The demo host and its run up to the option file: ZUPATH C:\ZU and the paths that
// its ZU.CNF gives.
struct DemoHost {
    DemoHost() {
        run_quietly([&] { run_memotool({"demo", drive.root.path()}); });
        run.paths.ZUPATH = "C:\\ZU\\";
        run_quietly([&] { derive_host_paths(run.paths); });
    }

    ScratchDrive drive;
    RunContext run;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const DemoHost host;
    DosTextHandle text(text_open_bytes(input_bytes(data, size)));
    RunContext run = host.run;
    run_quietly([&] { check_option_text(run, text.get(), run.paths.ZUPATH + "MEMOCAST.OPT"); });
    return 0;
}
