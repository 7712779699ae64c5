// Where a login goes: the teacher ID and the login server's address, as the login dialog returns
// them after OK and the session uses them.
#pragma once

#include <string>

namespace orvane {

struct LoginTarget {
    std::u16string teacherId;  // trimmed, checked
    std::u16string host;       // the login server's address
    std::u16string port;       // decimal text
};

}  // namespace orvane
