/*
 * Supplies the kernel release; the function-local static makes the first call thread-safe and
 * later calls free of uname.
 */
#include "platform/os_facts.hpp"

#include <sys/utsname.h>

namespace qls::platform {

const std::string& os_version() {
    static const std::string version = [] {
        struct utsname u {};
        if (::uname(&u) != 0) return std::string();
        return std::string(u.release);
    }();
    return version;
}

}  // namespace qls::platform
