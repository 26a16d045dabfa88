#include "driver/run_options.h"
#include "platform/dos_console.h"

int main(int argc, char** argv) {
    START_RUN();
    END_RUN(MAIN(argc, argv));
}
