#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace quillmere::testing {

// While `body` runs, the calling thread is held to file modes as an ordinary user is: even when the
// tests run as root, it cannot write into a read-only folder or file. The thread's effective
// capabilities are cleared meanwhile and raised again afterwards.
inline void AsOrdinaryUser(const std::function<void()>& body) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    if (::syscall(SYS_capget, &header, saved) != 0) throw std::runtime_error("cannot read the capabilities");
    __user_cap_data_struct none[2] = {saved[0], saved[1]};
    none[0].effective = 0;
    none[1].effective = 0;
    if (::syscall(SYS_capset, &header, none) != 0) throw std::runtime_error("cannot drop the capabilities");
    const auto restore = [&] { ::syscall(SYS_capset, &header, saved); };
    try {
        body();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

}  // namespace quillmere::testing
