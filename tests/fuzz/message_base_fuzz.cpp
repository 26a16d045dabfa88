// memotool base list, check and show on a fuzzed base: the input's first part is the
// base's MESSAGE.CTL, its second the message text file that the first record's
// number names (the first file when there is no whole record).
#include "fuzz/fuzz_support.h"
#include "host/message_record.h"
#include "memotool/command_families.h"
#include "platform/dos_path.h"
#include "support/byte_image.h"

namespace {

const char base[] = "C:\\BASE";

uint16_t first_number(const std::string& control) {
    if (control.size() < msg_record_size) return 1;
    return get_u16(reinterpret_cast<const uint8_t*>(control.data()) + MSG_NUMBER);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchDrive drive;
    const std::vector<std::string> parts = input_parts(data, size, 2);
    drive.renew("BASE/ZUMSGS");
    write_file(host_path(control_file_name(base)), parts[0]);
    const uint16_t first = first_number(parts[0]);
    write_file(host_path(message_text_file_name(base, text_place_of(first).file_number)), parts[1]);

    run_quietly([&] {
        run_memotool({"base", "list", base});
        run_memotool({"base", "check", base});
        run_memotool({"base", "show", base, std::to_string(first)});
    });
    return 0;
}
