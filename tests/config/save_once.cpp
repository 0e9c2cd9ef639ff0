// Saves the bytes of SOURCE to TARGET once, as the window's save does: the program the fault
// tests run, kill and run as other users. Exit status 0 when saved, 1 with the reason.
//   save_once TARGET SOURCE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "config/file_replacement.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        static_cast<void>(std::fputs("usage: save_once TARGET SOURCE\n", stderr));
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const zcod::FileWriteResult r = zcod::replaceFileContents(argv[1], bytes);
    if (!r.ok) static_cast<void>(std::puts(r.reason.c_str()));
    return r.ok ? 0 : 1;
}
