// One save of SIZE bytes of CHAR to PATH, REPEAT times: the program bench/save_faults.sh
// runs under each fault. Prints OK or the failure's reason; exit status 0 or 1.
//   save_probe PATH SIZE CHAR [REPEAT]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/file_replacement.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: save_probe PATH SIZE CHAR [REPEAT]\n", stderr);
        return 2;
    }
    const std::string bytes(std::strtoul(argv[2], nullptr, 10), argv[3][0]);
    const long repeat = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 1;
    for (long i = 0; i < repeat; ++i) {
        const zcod::FileWriteResult r = zcod::replaceFileContents(argv[1], bytes);
        if (!r.ok) {
            std::printf("FAIL %s\n", r.reason.c_str());
            return 1;
        }
    }
    std::puts("OK");
    return 0;
}
