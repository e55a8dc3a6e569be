// The real-time checker catches each kind of call the audio thread must not make, only
// on a thread inside an AudioThreadScope, and lets real-time-safe work through.
#include "rt_support/rt_check.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <linux/futex.h>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <shared_mutex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using rt_check::Kind;

// Keeps the optimiser from removing an allocation whose result is unused.
void escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

// What the table's operations work on; prepared outside the scope.
struct Bench {
    // Raw memory handed from one phase of an entry to the next. The destructor doesn't release it
    // or object, so an entry that allocates either one must also free it, in its during or its
    // after step.
    void* block = nullptr;
    int* object = nullptr;
    std::vector<int> numbers;
    // Each Bench has its own locks and no other thread takes them, so a lock call in the tables is
    // caught for being made, not because it blocked.
    std::mutex mutex;
    std::timed_mutex timed_mutex;
    std::shared_mutex shared_mutex;
    std::condition_variable condition;
    sem_t semaphore{};
    std::thread thread;
    int fd = -1;
    std::atomic<int> word{0};

    // A count of 1 lets sem_wait return at once and sem_trywait succeed; with 0, the "semaphore
    // wait" entry would hang, since its sem_post comes after the wait.
    Bench() { sem_init(&semaphore, 0, 1); }
    // Cleans up what an entry may leave open: the "write" and "open" entries never close fd
    // themselves, and destroying a std::thread that is still joinable would terminate the program.
    ~Bench()
    {
        sem_destroy(&semaphore);
        if (fd >= 0)
            ::close(fd);
        if (thread.joinable())
            thread.join();
    }
};

// Stands in for a phase with nothing to do, so the test can call before and after without testing
// for null.
void none(Bench&) {}

// One forbidden operation split into three phases, so that only the middle one runs under the
// checker. For "realloc", before allocates 8 bytes, during grows them to 4096 and after frees
// them; the first call recorded is therefore realloc and not the malloc that prepared it.
struct Offence {
    const char* what;
    Kind kind;
    const char* call;           // name of the first offending call; nullptr: varies by library
    void (*before)(Bench&);     // outside the scope
    void (*during)(Bench&);     // the operation under test
    void (*after)(Bench&);      // outside the scope, undoes what during left behind
};

// The lambdas capture nothing, which lets them convert to plain function pointers; all state
// passes through the Bench. An operation may offend more than once: "new[]" allocates and then
// deletes inside the scope, and kind and call describe just the first of the two.
const Offence offences[] = {
    {"new", Kind::allocate, "operator new", none,
     [](Bench& b) { b.object = new int(7); escape(b.object); }, [](Bench& b) { delete b.object; }},
    {"new[]", Kind::allocate, "operator new[]", none,
     [](Bench&) { auto* p = new char[64]; escape(p); delete[] p; }, none},
    {"aligned new", Kind::allocate, "operator new", none,
     [](Bench&) { struct alignas(128) Wide { char c[128]; }; auto* p = new Wide; escape(p); delete p; }, none},
    {"nothrow new", Kind::allocate, "operator new", none,
     [](Bench&) { auto* p = new (std::nothrow) double(1.0); escape(p); delete p; }, none},
    {"make_unique", Kind::allocate, "operator new[]", none,
     [](Bench&) { auto p = std::make_unique<float[]>(256); escape(p.get()); }, none},
    {"delete", Kind::deallocate, "operator delete", [](Bench& b) { b.object = new int(1); },
     [](Bench& b) { delete b.object; }, none},
    {"malloc", Kind::allocate, "malloc", none,
     [](Bench& b) { b.block = std::malloc(100); escape(b.block); }, [](Bench& b) { std::free(b.block); }},
    {"calloc", Kind::allocate, "calloc", none,
     [](Bench& b) { b.block = std::calloc(10, 10); escape(b.block); }, [](Bench& b) { std::free(b.block); }},
    {"realloc", Kind::allocate, "realloc", [](Bench& b) { b.block = std::malloc(8); },
     [](Bench& b) { b.block = std::realloc(b.block, 4096); escape(b.block); }, [](Bench& b) { std::free(b.block); }},
    {"aligned_alloc", Kind::allocate, "aligned_alloc", none,
     [](Bench& b) { b.block = std::aligned_alloc(64, 256); escape(b.block); }, [](Bench& b) { std::free(b.block); }},
    {"memalign", Kind::allocate, "memalign", none,
     [](Bench& b) { b.block = memalign(32, 100); escape(b.block); }, [](Bench& b) { std::free(b.block); }},
    {"posix_memalign", Kind::allocate, "posix_memalign", none,
     [](Bench& b) { ASSERT_EQ(posix_memalign(&b.block, 64, 256), 0); escape(b.block); },
     [](Bench& b) { std::free(b.block); }},
    {"free", Kind::deallocate, "free", [](Bench& b) { b.block = std::malloc(32); },
     [](Bench& b) { std::free(b.block); }, none},
    {"vector growth", Kind::allocate, "operator new", [](Bench& b) { b.numbers.assign(1, 1); b.numbers.shrink_to_fit(); },
     [](Bench& b) { b.numbers.push_back(2); }, none},
    {"string growth", Kind::allocate, "operator new", none,
     [](Bench&) { std::string s(100, 'x'); escape(s.data()); }, none},
    {"mutex lock", Kind::lock, "pthread_mutex_lock", none,
     [](Bench& b) { b.mutex.lock(); b.mutex.unlock(); }, none},
    {"lock_guard", Kind::lock, "pthread_mutex_lock", none,
     [](Bench& b) { std::lock_guard lock(b.mutex); }, none},
    {"timed lock", Kind::lock, "pthread_mutex_timedlock", none,
     [](Bench& b) {
         // pthread_mutex_timedlock takes an absolute CLOCK_REALTIME time, hence now plus one
         // second. Calling it directly fixes the name to expect, whichever function the library's
         // own timed lock would use.
         timespec deadline{};
         clock_gettime(CLOCK_REALTIME, &deadline);
         deadline.tv_sec += 1;
         if (pthread_mutex_timedlock(b.timed_mutex.native_handle(), &deadline) == 0)
             b.timed_mutex.unlock();
     },
     none},
    {"shared_mutex lock", Kind::lock, "pthread_rwlock_wrlock", none,
     [](Bench& b) { b.shared_mutex.lock(); b.shared_mutex.unlock(); }, none},
    {"shared_mutex lock_shared", Kind::lock, "pthread_rwlock_rdlock", none,
     [](Bench& b) { b.shared_mutex.lock_shared(); b.shared_mutex.unlock_shared(); }, none},
    {"condition wait with timeout", Kind::wait, nullptr, none,
     [](Bench& b) {
         // Taken with try_to_lock because a blocking lock here would be recorded first, as
         // Kind::lock, and hide the wait that this entry is about.
         std::unique_lock lock(b.mutex, std::try_to_lock);
         ASSERT_TRUE(lock.owns_lock());
         // Nobody notifies the condition, so the timeout is what bounds this wait.
         b.condition.wait_for(lock, std::chrono::microseconds(100));
     },
     none},
    {"semaphore wait", Kind::wait, "sem_wait", none,
     [](Bench& b) { sem_wait(&b.semaphore); sem_post(&b.semaphore); }, none},
    {"thread join", Kind::wait, "pthread_join", [](Bench& b) { b.thread = std::thread([] {}); },
     [](Bench& b) { b.thread.join(); }, none},
    {"futex wait", Kind::wait, "futex wait", none,
     [](Bench& b) {
         // Expects 1 but the word holds 0, so the kernel returns at once.
         syscall(SYS_futex, &b.word, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
     },
     none},
    {"sleep_for", Kind::sleep, "nanosleep", none,
     [](Bench&) { std::this_thread::sleep_for(std::chrono::microseconds(10)); }, none},
    {"usleep", Kind::sleep, "usleep", none, [](Bench&) { ::usleep(10); }, none},
    {"write", Kind::syscall, "write", [](Bench& b) { b.fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC); },
     [](Bench& b) { [[maybe_unused]] auto n = ::write(b.fd, "x", 1); }, none},
    {"open", Kind::syscall, "open", none,
     [](Bench& b) { b.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); }, none},
};

class RtCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test reports missing
        // violations where calls can't be intercepted.
        if (!rt_check::available())
            GTEST_SKIP() << "the real-time checker could not intercept calls in this build";
        // The record outlives a test, and before_main has already added to it before main starts,
        // so each test begins by clearing it.
        rt_check::reset();
    }
};

// Under a sanitizer malloc, calloc and free are seen through its hooks and show as
// "allocation" / "deallocation"; every other call keeps its name.
bool name_is_checkable(const Offence& o)
{
    // Must come before the string_view below, which can't be built from a null pointer.
    if (o.call == nullptr)
        return false;
    std::string_view call = o.call;
    bool hooked = call == "malloc" || call == "calloc" || call == "free";
    // With unnamed malloc calls, "malloc" gives false and only its kind is checked, while
    // "realloc" gives true either way because it isn't one of the three hooked names.
    return !hooked || rt_check::malloc_calls_named();
}

// Runs every entry twice, each time on a new Bench: first inside a scope, where it must be caught
// with the right kind and name, then without one, where the same operation must leave no trace.
TEST_F(RtCheck, EachForbiddenCallIsCaughtInsideTheScopeOnly)
{
    for (const auto& o : offences) {
        SCOPED_TRACE(o.what);
        {
            Bench bench;
            o.before(bench);
            // Clears what the previous entry left, since its violations would otherwise still be
            // counted and its first one still be reported.
            rt_check::reset();
            {
                // The scope covers the operation alone. It ends before the expectations and the
                // after step, whose own allocations and frees must not be counted.
                rt_check::AudioThreadScope scope;
                o.during(bench);
            }
            uint64_t caught = rt_check::violations();
            rt_check::Violation first = rt_check::first_violation();
            o.after(bench);
            // A lower bound, because some entries offend more than once: "new[]" adds an
            // allocation and a deallocation.
            EXPECT_GE(caught, 1u);
            // Compares names rather than enum values so that a failure prints readable text.
            EXPECT_EQ(rt_check::kind_name(first.kind), rt_check::kind_name(o.kind)) << first.call;
            if (name_is_checkable(o)) {
                EXPECT_EQ(first.call, std::string_view(o.call));
            }
        }
        {
            Bench bench;
            o.before(bench);
            rt_check::reset();
            o.during(bench);
            EXPECT_EQ(rt_check::violations(), 0u);
            EXPECT_EQ(rt_check::first_violation().kind, Kind::none);
            o.after(bench);
        }
    }
}

struct Allowed {
    const char* what;
    void (*during)(Bench&);
};

// The locks are free, so each try succeeds and the matching unlock runs inside the scope too:
// neither half may be recorded.
const Allowed allowed[] = {
    {"mutex try_lock", [](Bench& b) { if (b.mutex.try_lock()) b.mutex.unlock(); }},
    {"shared_mutex try_lock", [](Bench& b) { if (b.shared_mutex.try_lock()) b.shared_mutex.unlock(); }},
    {"shared_mutex try_lock_shared",
     [](Bench& b) { if (b.shared_mutex.try_lock_shared()) b.shared_mutex.unlock_shared(); }},
    {"timed mutex try_lock", [](Bench& b) { if (b.timed_mutex.try_lock()) b.timed_mutex.unlock(); }},
    {"semaphore try wait", [](Bench& b) { if (sem_trywait(&b.semaphore) == 0) sem_post(&b.semaphore); }},
    {"atomics", [](Bench& b) {
         // The word starts at 0, becomes 3, is exchanged for 5 and ends at 10.
         b.word.fetch_add(3);
         int expected = 3;
         b.word.compare_exchange_strong(expected, 5);
         b.word.store(b.word.load() * 2);
     }},
    {"stack work", [](Bench&) {
         std::array<float, 512> samples{};
         for (size_t i = 0; i < samples.size(); ++i)
             samples[i] = static_cast<float>(i) * 0.5f;
         escape(samples.data());
     }},
    {"vector within capacity", [](Bench& b) { b.numbers.push_back(1); b.numbers.pop_back(); }},
    {"free and delete of null", [](Bench&) {
         std::free(nullptr);
         int* p = nullptr;
         // Makes the compiler assume p may have changed, so it can't drop the delete as a known
         // no-op.
         escape(&p);
         delete p;
     }},
    {"steady clock", [](Bench&) { escape(reinterpret_cast<void*>(std::chrono::steady_clock::now().time_since_epoch().count())); }},
};

TEST_F(RtCheck, RealTimeSafeWorkIsNotCaught)
{
    for (const auto& a : allowed) {
        SCOPED_TRACE(a.what);
        Bench bench;
        // Room for the push_back in "vector within capacity"; without it the first element would
        // allocate inside the scope and be caught.
        bench.numbers.reserve(8);
        rt_check::reset();
        {
            rt_check::AudioThreadScope scope;
            a.during(bench);
        }
        EXPECT_EQ(rt_check::violations(), 0u) << rt_check::first_violation().call;
    }
}

TEST_F(RtCheck, ScopesNestAndTheThreadStaysMarkedUntilTheOutermostEnds)
{
    void* p = nullptr;
    EXPECT_FALSE(rt_check::on_audio_thread());
    {
        rt_check::AudioThreadScope outer;
        {
            // Ending this scope must not clear the mark the outer one set; the malloc below runs
            // after it has ended and must still be counted.
            rt_check::AudioThreadScope inner;
            EXPECT_TRUE(rt_check::on_audio_thread());
        }
        EXPECT_TRUE(rt_check::on_audio_thread());
        p = std::malloc(16);
        escape(p);
    }
    EXPECT_FALSE(rt_check::on_audio_thread());
    // Freed after the outermost scope has ended, so the total stays at the one malloc.
    std::free(p);
    EXPECT_EQ(rt_check::violations(), 1u);
}

TEST_F(RtCheck, FirstAndLastAreKeptUntilReset)
{
    std::mutex mutex;
    {
        rt_check::AudioThreadScope scope;
        void* p = std::malloc(16);
        escape(p);
        std::free(p);
        mutex.lock();
        mutex.unlock();
    }
    // The malloc, the free and the lock. The unlock isn't counted, which is also why the lock is
    // still the last violation below.
    EXPECT_EQ(rt_check::violations(), 3u);
    // Only the kind is compared, as the name of a malloc call differs under a sanitizer.
    EXPECT_EQ(rt_check::first_violation().kind, Kind::allocate);
    EXPECT_EQ(rt_check::last_violation(), (rt_check::Violation{Kind::lock, "pthread_mutex_lock"}));
    rt_check::reset();
    EXPECT_EQ(rt_check::violations(), 0u);
    EXPECT_EQ(rt_check::first_violation(), rt_check::Violation{});
    EXPECT_EQ(rt_check::last_violation(), rt_check::Violation{});
}

// The audio thread and the control thread take turns through an atomic, which neither
// allocates nor locks.
TEST_F(RtCheck, OnlyTheMarkedThreadIsCounted)
{
    // Odd steps are set by this thread and even ones by the audio thread: 1 lets it allocate, 2
    // says it has, 3 lets it delete, 4 says it has. Each side spins until its turn, so the counts
    // are read while the other is idle.
    std::atomic<int> step{0};
    auto wait_for = [&](int s) {
        // The marked thread spins here as well, so the exact counts below also require that
        // yielding is not a violation.
        while (step.load() != s)
            std::this_thread::yield();
    };
    std::thread audio([&] {
        rt_check::AudioThreadScope scope;
        wait_for(1);
        auto* p = new int(3);  // counted: this thread is marked
        escape(p);
        step.store(2);
        wait_for(3);
        delete p;  // counted
        step.store(4);
    });
    step.store(1);
    wait_for(2);
    EXPECT_EQ(rt_check::violations(), 1u);
    {
        std::vector<int> unmarked(1000, 1);  // this thread is not marked
        escape(unmarked.data());
    }
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    EXPECT_EQ(rt_check::violations(), 1u);
    step.store(3);
    wait_for(4);
    // A join is a forbidden wait, but this thread is unmarked, so the total remains 2: the new and
    // the delete.
    audio.join();
    EXPECT_EQ(rt_check::violations(), 2u);
    EXPECT_EQ(rt_check::last_violation().call, "operator delete");
}

// A scope may be used from a static constructor, before main and before the checker's
// own state could have been set up by code.
struct BeforeMain {
    uint64_t caught = 0;
    BeforeMain()
    {
        // Subtracted afterwards, so violations recorded earlier during start-up don't distort the
        // result.
        uint64_t before = rt_check::violations();
        {
            rt_check::AudioThreadScope scope;
            void* p = std::malloc(24);
            escape(p);
            std::free(p);
        }
        caught = rt_check::violations() - before;
    }
};
// Constructed during static initialisation. It keeps its own count because SetUp resets the
// checker before the test can look; the 2 expected are the malloc and the free.
const BeforeMain before_main;

TEST_F(RtCheck, WorksDuringStaticInitialisation) { EXPECT_EQ(before_main.caught, 2u); }

TEST_F(RtCheck, BacktraceNamesTheFirstOffendingCall)
{
    // Capturing starts before backtraces are switched on and ends after they are off, so the whole
    // report lands in the text.
    testing::internal::CaptureStderr();
    rt_check::set_backtraces(true);
    {
        rt_check::AudioThreadScope scope;
        std::mutex mutex;
        mutex.lock();
        mutex.unlock();
        mutex.lock();  // only the first violation after reset() is reported
        mutex.unlock();
    }
    rt_check::set_backtraces(false);
    std::string text = testing::internal::GetCapturedStderr();
    std::string line = "rt_check: the audio thread called pthread_mutex_lock\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // Equal first and last positions mean the line occurs exactly once. They would also be equal
    // if it were absent, which the check above rules out.
    EXPECT_EQ(text.find(line), text.rfind(line)) << text;
}

}  // namespace
