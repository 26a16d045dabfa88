// The host's own text files on fuzzed bytes: the same bytes stand as ZU.CNF, from
// which the host paths are derived, as ZUUSER.BBS, from which the caller's words are
// read, and as ZUMDIR.BBS, which gives each base its area type.
#include "posting/host_paths.h"
#include "fuzz/fuzz_support.h"
#include "posting/area_check.h"

namespace {

// The demo host's bases, one of each area type, and one that no area names.
const char* const bases[] = {"C:\\ZU\\MSGS\\GENERAL", "C:\\ZU\\MSGS\\NETMAIL", "C:\\ZU\\MSGS\\NEWS",
                             "C:\\ZU\\MSGS\\PRIVATE", "C:\\ZU\\MSGS\\ELSEWHERE"};

struct HostDirectory {
    HostDirectory() { drive.renew("ZU"); }
    ScratchDrive drive;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const HostDirectory host;
    const std::string bytes = input_bytes(data, size);
    for (const char* name : {"ZU/ZU.CNF", "ZU/ZUUSER.BBS", "ZU/ZUMDIR.BBS"}) write_file(host.drive.host(name), bytes);

    RunContext run;
    run.paths.ZUPATH = "C:\\ZU\\";
    run_quietly([&] { derive_host_paths(run.paths); });
    run_quietly([&] { read_current_caller(run.paths, run.caller); });
    // The area directory is looked for in the BBS and LAN paths first; the fuzzed one
    // is in ZUPATH, wherever the derived paths point.
    run.paths.BBSPATH = run.paths.LANPATH = run.paths.ZUPATH;
    for (const char* base : bases) {
        run.message.CTL_MSG_BASE = base;
        run_quietly([&] { CHECK_MSG_AREA_TYPE(run); });
    }
    return 0;
}
