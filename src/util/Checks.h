// Ownership and thread checks that stay live in optimised builds: a broken rule ends the process with
// the rule and its place on stderr, at the moment it is broken, instead of a data race later. They
// are on wherever ORVANE_CHECKS is defined (the default of every build the project scripts make) and
// cost a comparison each.
#pragma once

namespace orvane {

// Prints "<file>:<line>: check failed: <what>" and aborts.
[[noreturn]] void CheckFailed(const char* what, const char* file, int line);

}  // namespace orvane

#ifdef ORVANE_CHECKS
#define ORVANE_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::orvane::CheckFailed(#condition, __FILE__, __LINE__))
#else
#define ORVANE_CHECK(condition) static_cast<void>(0)
#endif

// The calling thread must be the one `object` (a QObject) lives in.
#define ORVANE_CHECK_THREAD(object) ORVANE_CHECK(QThread::currentThread() == (object)->thread())
