// Linked into every test program: a test that runs without the loopback guard could reach a real
// router (the program's defaults name 192.168.0.1), so it refuses to start at all.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const bool guarded = [] {
    const char *value = std::getenv("VELMORA_LOOPBACK_ONLY");
    if (value == nullptr || std::strcmp(value, "1") != 0) {
        std::fputs("FAIL: VELMORA_LOOPBACK_ONLY=1 is not set. Tests run only with the program kept to "
                   "loopback: run them through ctest, or set VELMORA_LOOPBACK_ONLY=1 and private "
                   "HOME and XDG_* directories yourself.\n",
                   stderr);
        std::exit(2);
    }
    return true;
}();

} // namespace
