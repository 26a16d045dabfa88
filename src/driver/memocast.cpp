#include "driver/run_options.h"
#include "platform/dos_console.h"

int main(int argc, char** argv) {
    END_RUN(MAIN(argc, argv));
}
