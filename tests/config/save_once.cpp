// Saves the bytes of SOURCE to TARGET as the window's save does, REPEAT times (once when not
// given): the one program the fault tests and bench/save_faults.sh run, kill and run as other
// users. Exit status 0 when every save succeeded; else 1, with the reason on standard output.
//   save_once TARGET SOURCE [REPEAT]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "config/file_replacement.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        static_cast<void>(std::fputs("usage: save_once TARGET SOURCE [REPEAT]\n", stderr));
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const long repeat = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1;
    for (long i = 0; i < repeat; ++i) {
        const zcod::FileWriteResult r = zcod::replaceFileContents(argv[1], bytes);
        if (!r.ok) {
            static_cast<void>(std::puts(r.reason.c_str()));
            return 1;
        }
    }
    return 0;
}
