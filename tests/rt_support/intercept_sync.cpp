// Blocking locks, waits and sleeps, replaced so that the real-time checker sees them.
// Each forwards to the next definition: the C library's, or under TSan the sanitizer's
// interceptor, which must keep seeing every lock to model the program's synchronisation.
// Try-locks and unlocks never block and are left alone.
#include "rt_support/rt_hook.hpp"

#include <ctime>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace {
using rt_check::Kind;
using rt_check::hook::Call;
using rt_check::hook::Guard;
using rt_check::hook::Next;

// A call is recorded when the function is entered, whatever happens next: an uncontended lock, or
// a timed lock whose deadline has already passed, counts like one that blocks.
constexpr Call k_mutex_lock{Kind::lock, "pthread_mutex_lock"};
constexpr Call k_mutex_timedlock{Kind::lock, "pthread_mutex_timedlock"};
constexpr Call k_mutex_clocklock{Kind::lock, "pthread_mutex_clocklock"};
constexpr Call k_rdlock{Kind::lock, "pthread_rwlock_rdlock"};
constexpr Call k_wrlock{Kind::lock, "pthread_rwlock_wrlock"};
constexpr Call k_timedrdlock{Kind::lock, "pthread_rwlock_timedrdlock"};
constexpr Call k_timedwrlock{Kind::lock, "pthread_rwlock_timedwrlock"};
constexpr Call k_clockrdlock{Kind::lock, "pthread_rwlock_clockrdlock"};
constexpr Call k_clockwrlock{Kind::lock, "pthread_rwlock_clockwrlock"};
constexpr Call k_cond_wait{Kind::wait, "pthread_cond_wait"};
constexpr Call k_cond_timedwait{Kind::wait, "pthread_cond_timedwait"};
constexpr Call k_cond_clockwait{Kind::wait, "pthread_cond_clockwait"};
constexpr Call k_sem_wait{Kind::wait, "sem_wait"};
constexpr Call k_sem_timedwait{Kind::wait, "sem_timedwait"};
constexpr Call k_sem_clockwait{Kind::wait, "sem_clockwait"};
constexpr Call k_join{Kind::wait, "pthread_join"};
constexpr Call k_nanosleep{Kind::sleep, "nanosleep"};
constexpr Call k_clock_nanosleep{Kind::sleep, "clock_nanosleep"};
constexpr Call k_usleep{Kind::sleep, "usleep"};
constexpr Call k_sleep{Kind::sleep, "sleep"};

// glibc keeps a pre-2.3.2 condition variable ABI under the same names; without a version
// the lookup could land on it. A sanitizer's interceptor is unversioned and forwards to
// the right one itself, so there the plain lookup is the correct one.
#if QUORVA_RT_SANITIZER
constexpr const char* cond_version = nullptr;
#else
// Functions left alone, such as pthread_cond_signal, stay bound to the version the program was
// linked with. The waits must use that same version, because the two ABIs use the memory of a
// pthread_cond_t differently and a waiter on the old one could miss a signal sent through the new
// one.
constexpr const char* cond_version = "GLIBC_2.3.2";
#endif

// Spelled out rather than taken with decltype, which would carry the headers' nonnull
// attributes into the template argument.
using MutexLock = int (*)(pthread_mutex_t*);
using MutexTimedLock = int (*)(pthread_mutex_t*, const timespec*);
using MutexClockLock = int (*)(pthread_mutex_t*, clockid_t, const timespec*);
using RwLock = int (*)(pthread_rwlock_t*);
using RwTimedLock = int (*)(pthread_rwlock_t*, const timespec*);
using RwClockLock = int (*)(pthread_rwlock_t*, clockid_t, const timespec*);
using CondWait = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedWait = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
using CondClockWait = int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
using SemWait = int (*)(sem_t*);
using SemTimedWait = int (*)(sem_t*, const timespec*);
using SemClockWait = int (*)(sem_t*, clockid_t, const timespec*);
using Join = int (*)(pthread_t, void**);
using Nanosleep = int (*)(const timespec*, timespec*);
using ClockNanosleep = int (*)(clockid_t, int, const timespec*, timespec*);
using Usleep = int (*)(useconds_t);
using Sleep = unsigned (*)(unsigned);

// Constant initialisation matters here: the self-check in intercept_alloc.cpp locks a mutex from a
// constructor of priority 101, before resolve_all below has run, so get() has to work on an object
// that no constructor has touched.
constinit Next<MutexLock> next_mutex_lock{"pthread_mutex_lock"};
constinit Next<MutexTimedLock> next_mutex_timedlock{"pthread_mutex_timedlock"};
constinit Next<MutexClockLock> next_mutex_clocklock{"pthread_mutex_clocklock"};
constinit Next<RwLock> next_rdlock{"pthread_rwlock_rdlock"};
// Same type as the line above, so only the string tells the two apart: swapping them would compile
// and turn a write lock into a shared one. The same holds for the timed and clock pairs below.
constinit Next<RwLock> next_wrlock{"pthread_rwlock_wrlock"};
constinit Next<RwTimedLock> next_timedrdlock{"pthread_rwlock_timedrdlock"};
constinit Next<RwTimedLock> next_timedwrlock{"pthread_rwlock_timedwrlock"};
constinit Next<RwClockLock> next_clockrdlock{"pthread_rwlock_clockrdlock"};
constinit Next<RwClockLock> next_clockwrlock{"pthread_rwlock_clockwrlock"};
constinit Next<CondWait> next_cond_wait{"pthread_cond_wait", cond_version};
constinit Next<CondTimedWait> next_cond_timedwait{"pthread_cond_timedwait", cond_version};
// No version is given: this function is newer than the old condition variable ABI, so the name has
// no second definition to land on.
constinit Next<CondClockWait> next_cond_clockwait{"pthread_cond_clockwait"};
constinit Next<SemWait> next_sem_wait{"sem_wait"};
constinit Next<SemTimedWait> next_sem_timedwait{"sem_timedwait"};
constinit Next<SemClockWait> next_sem_clockwait{"sem_clockwait"};
constinit Next<Join> next_join{"pthread_join"};
constinit Next<Nanosleep> next_nanosleep{"nanosleep"};
constinit Next<ClockNanosleep> next_clock_nanosleep{"clock_nanosleep"};
constinit Next<Usleep> next_usleep{"usleep"};
constinit Next<Sleep> next_sleep{"sleep"};

// Looked up before main so that the first call on an audio thread does not take the
// dynamic loader's lock.
[[gnu::constructor(102)]] void resolve_all()
{
    // A function called before this point, like the mutex lock in the self-check, is looked up by
    // its own first call. A Next added above needs an entry here as well.
    next_mutex_lock.get(), next_mutex_timedlock.get(), next_mutex_clocklock.get();
    next_rdlock.get(), next_wrlock.get(), next_timedrdlock.get(), next_timedwrlock.get();
    next_clockrdlock.get(), next_clockwrlock.get();
    next_cond_wait.get(), next_cond_timedwait.get(), next_cond_clockwait.get();
    next_sem_wait.get(), next_sem_timedwait.get(), next_sem_clockwait.get(), next_join.get();
    next_nanosleep.get(), next_clock_nanosleep.get(), next_usleep.get(), next_sleep.get();
}

}  // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* m) noexcept
{
    // The self-check expects exactly one record from this function, besides those of malloc,
    // realloc and free. If the lock were missed or counted twice, violations() would not be 4 and
    // available() would return false.
    Guard guard(k_mutex_lock);
    return next_mutex_lock.get()(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* t) noexcept
{
    Guard guard(k_mutex_timedlock);
    return next_mutex_timedlock.get()(m, t);
}
int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t c, const timespec* t) noexcept
{
    // libstdc++ can come here for steady-clock deadlines, so without this entry a
    // std::timed_mutex::try_lock_for could block unseen.
    Guard guard(k_mutex_clocklock);
    return next_mutex_clocklock.get()(m, c, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept
{
    Guard guard(k_rdlock);
    return next_rdlock.get()(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept
{
    Guard guard(k_wrlock);
    return next_wrlock.get()(l);
}
int pthread_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* t) noexcept
{
    Guard guard(k_timedrdlock);
    return next_timedrdlock.get()(l, t);
}
int pthread_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* t) noexcept
{
    Guard guard(k_timedwrlock);
    return next_timedwrlock.get()(l, t);
}
int pthread_rwlock_clockrdlock(pthread_rwlock_t* l, clockid_t c, const timespec* t) noexcept
{
    Guard guard(k_clockrdlock);
    return next_clockrdlock.get()(l, c, t);
}
int pthread_rwlock_clockwrlock(pthread_rwlock_t* l, clockid_t c, const timespec* t) noexcept
{
    Guard guard(k_clockwrlock);
    return next_clockwrlock.get()(l, c, t);
}
// Not noexcept, unlike the lock functions above, and the same goes for the functions from here to
// sleep. glibc can cancel a thread blocked in such a wait by unwinding its stack, which noexcept
// would turn into termination. The unwinding also runs ~Guard.
int pthread_cond_wait(pthread_cond_t* cv, pthread_mutex_t* m)
{
    // The mutex is released and taken again inside the real call, while this guard is open, so one
    // wait is one violation of kind wait with no extra lock.
    Guard guard(k_cond_wait);
    return next_cond_wait.get()(cv, m);
}
int pthread_cond_timedwait(pthread_cond_t* cv, pthread_mutex_t* m, const timespec* t)
{
    Guard guard(k_cond_timedwait);
    return next_cond_timedwait.get()(cv, m, t);
}
int pthread_cond_clockwait(pthread_cond_t* cv, pthread_mutex_t* m, clockid_t c, const timespec* t)
{
    Guard guard(k_cond_clockwait);
    return next_cond_clockwait.get()(cv, m, c, t);
}
int sem_wait(sem_t* s)
{
    Guard guard(k_sem_wait);
    return next_sem_wait.get()(s);
}
int sem_timedwait(sem_t* s, const timespec* t)
{
    Guard guard(k_sem_timedwait);
    return next_sem_timedwait.get()(s, t);
}
int sem_clockwait(sem_t* s, clockid_t c, const timespec* t)
{
    Guard guard(k_sem_clockwait);
    return next_sem_clockwait.get()(s, c, t);
}
int pthread_join(pthread_t thread, void** result)
{
    // The record is made before blocking, so a join that never returns has already been counted.
    // hook_depth is thread-local: while this thread waits at depth 1, calls made by the joined
    // thread are still judged by that thread's own depth.
    Guard guard(k_join);
    return next_join.get()(thread, result);
}
int nanosleep(const timespec* request, timespec* remaining)
{
    Guard guard(k_nanosleep);
    return next_nanosleep.get()(request, remaining);
}
int clock_nanosleep(clockid_t c, int flags, const timespec* request, timespec* remaining)
{
    Guard guard(k_clock_nanosleep);
    return next_clock_nanosleep.get()(c, flags, request, remaining);
}
int usleep(useconds_t us)
{
    // Should the real usleep go through nanosleep above, the inner guard finds hook_depth at 1 and
    // stays silent, so the report names the function the program called. The same holds for sleep
    // below.
    Guard guard(k_usleep);
    return next_usleep.get()(us);
}
unsigned sleep(unsigned seconds)
{
    Guard guard(k_sleep);
    return next_sleep.get()(seconds);
}

}  // extern "C"
