// Ownership and thread checks that stay live in optimised builds: a broken rule ends the process with
// the rule and its place on stderr, at the moment it is broken, instead of a data race later. They
// are on wherever ORVANE_CHECKS is defined (the default of every build the project scripts make) and
// cost a comparison each.
#pragma once

#include <thread>

namespace orvane {

// Prints "<file>:<line>: check failed: <what>" and aborts.
[[noreturn]] void CheckFailed(const char* what, const char* file, int line);

// The thread an object that is not a QObject belongs to: the one that made it. Such an object holds
// `const OwnerThread owner_;` and checks ORVANE_CHECK_OWNER(owner_) at each public entry.
class OwnerThread {
  public:
    OwnerThread() : id_(std::this_thread::get_id()) {}
    bool IsCurrent() const { return std::this_thread::get_id() == id_; }

  private:
    std::thread::id id_;
};

}  // namespace orvane

#ifdef ORVANE_CHECKS
#define ORVANE_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::orvane::CheckFailed(#condition, __FILE__, __LINE__))
#else
#define ORVANE_CHECK(condition) static_cast<void>(0)
#endif

// The calling thread must be the one `object` (a QObject) lives in.
#define ORVANE_CHECK_THREAD(object) ORVANE_CHECK(QThread::currentThread() == (object)->thread())

// The calling thread must be the one that made `owner` (an OwnerThread).
#define ORVANE_CHECK_OWNER(owner) ORVANE_CHECK((owner).IsCurrent())
