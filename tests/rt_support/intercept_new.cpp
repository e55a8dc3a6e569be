// Every global operator new and delete, replaced so that the real-time checker names
// them. Each forwards to the next definition (libstdc++'s, or the sanitizer's, which
// keeps its new/delete mismatch checks), so the standard semantics - new_handler loop,
// std::bad_alloc, alignment - are exactly the real ones.
#include "rt_support/rt_hook.hpp"

#include <cstddef>
#include <new>

namespace {
using rt_check::Kind;
using rt_check::hook::Call;
using rt_check::hook::Guard;
using rt_check::hook::Next;

// record() in rt_check.cpp keeps the address of a Call, not a copy, so these need static storage.
// The nothrow and aligned forms share the entry of their plain form: a report tells new from new[]
// but not which overload ran.
constexpr Call k_new{Kind::allocate, "operator new"};
constexpr Call k_new_array{Kind::allocate, "operator new[]"};
constexpr Call k_delete{Kind::deallocate, "operator delete"};
constexpr Call k_delete_array{Kind::deallocate, "operator delete[]"};

using New = void* (*)(std::size_t);
using NewNothrow = void* (*)(std::size_t, const std::nothrow_t&) noexcept;
using NewAligned = void* (*)(std::size_t, std::align_val_t);
using NewAlignedNothrow = void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&) noexcept;
using Delete = void (*)(void*) noexcept;
using DeleteSized = void (*)(void*, std::size_t) noexcept;
using DeleteNothrow = void (*)(void*, const std::nothrow_t&) noexcept;
using DeleteAligned = void (*)(void*, std::align_val_t) noexcept;
using DeleteSizedAligned = void (*)(void*, std::size_t, std::align_val_t) noexcept;
using DeleteAlignedNothrow = void (*)(void*, std::align_val_t, const std::nothrow_t&) noexcept;

// Itanium C++ ABI names of the replaceable functions (x86-64: size_t is 'm').
constinit Next<New> next_new{"_Znwm"};
// The string and the template argument must describe the same function. The compiler cannot check
// one against the other, and a mismatch would call through a pointer of the wrong type. In these
// names nw is new, na is new[], dl is delete and da is delete[].
constinit Next<New> next_new_array{"_Znam"};
constinit Next<NewNothrow> next_new_nothrow{"_ZnwmRKSt9nothrow_t"};
constinit Next<NewNothrow> next_new_array_nothrow{"_ZnamRKSt9nothrow_t"};
constinit Next<NewAligned> next_new_aligned{"_ZnwmSt11align_val_t"};
constinit Next<NewAligned> next_new_array_aligned{"_ZnamSt11align_val_t"};
constinit Next<NewAlignedNothrow> next_new_aligned_nothrow{"_ZnwmSt11align_val_tRKSt9nothrow_t"};
constinit Next<NewAlignedNothrow> next_new_array_aligned_nothrow{"_ZnamSt11align_val_tRKSt9nothrow_t"};
constinit Next<Delete> next_delete{"_ZdlPv"};
constinit Next<Delete> next_delete_array{"_ZdaPv"};
constinit Next<DeleteSized> next_delete_sized{"_ZdlPvm"};
constinit Next<DeleteSized> next_delete_array_sized{"_ZdaPvm"};
constinit Next<DeleteNothrow> next_delete_nothrow{"_ZdlPvRKSt9nothrow_t"};
constinit Next<DeleteNothrow> next_delete_array_nothrow{"_ZdaPvRKSt9nothrow_t"};
constinit Next<DeleteAligned> next_delete_aligned{"_ZdlPvSt11align_val_t"};
constinit Next<DeleteAligned> next_delete_array_aligned{"_ZdaPvSt11align_val_t"};
// Parameter order is part of the name: Pv, m, St11align_val_t is pointer, size, alignment, as in
// DeleteSizedAligned.
constinit Next<DeleteSizedAligned> next_delete_sized_aligned{"_ZdlPvmSt11align_val_t"};
constinit Next<DeleteSizedAligned> next_delete_array_sized_aligned{"_ZdaPvmSt11align_val_t"};
constinit Next<DeleteAlignedNothrow> next_delete_aligned_nothrow{"_ZdlPvSt11align_val_tRKSt9nothrow_t"};
constinit Next<DeleteAlignedNothrow> next_delete_array_aligned_nothrow{"_ZdaPvSt11align_val_tRKSt9nothrow_t"};

// Deleting a null pointer does nothing, so it is not a violation.
template <class F, class... Args>
void forward_delete(const Call& call, Next<F>& next, void* p, Args... args) noexcept
{
    if (p == nullptr)
        return;
    // Held until the real delete returns. In release builds that delete ends in free, whose own
    // guard then finds hook_depth at 1 and records nothing, so one delete on an audio thread adds
    // 1 to the count, not 2.
    Guard guard(call);
    next.get()(p, args...);
}

// Looked up before main so that the first call on an audio thread does not take the
// dynamic loader's lock.
[[gnu::constructor(102)]] void resolve_all()
{
    // Priority 102 comes after the self-check at 101 and before constructors without a priority.
    // The commas only sequence the calls; the returned pointers are dropped. A Next added above
    // belongs in this list too.
    next_new.get(), next_new_array.get(), next_new_nothrow.get(), next_new_array_nothrow.get();
    next_new_aligned.get(), next_new_array_aligned.get();
    next_new_aligned_nothrow.get(), next_new_array_aligned_nothrow.get();
    next_delete.get(), next_delete_array.get(), next_delete_sized.get(), next_delete_array_sized.get();
    next_delete_nothrow.get(), next_delete_array_nothrow.get();
    next_delete_aligned.get(), next_delete_array_aligned.get();
    next_delete_sized_aligned.get(), next_delete_array_sized_aligned.get();
    next_delete_aligned_nothrow.get(), next_delete_array_aligned_nothrow.get();
}

}  // namespace

void* operator new(std::size_t n)
{
    // The guard comes first so that whatever the real operator calls, malloc and a new_handler
    // included, runs at a hook_depth above 0 and is not recorded again. If std::bad_alloc leaves
    // the function, unwinding runs ~Guard and the depth drops back.
    Guard guard(k_new);
    return next_new.get()(n);
}
void* operator new[](std::size_t n)
{
    // libstdc++'s array form calls plain operator new, which resolves to the replacement above.
    // That inner guard sees hook_depth 1, so a single new[] is one violation, named "operator
    // new[]".
    Guard guard(k_new_array);
    return next_new_array.get()(n);
}
void* operator new(std::size_t n, const std::nothrow_t& t) noexcept
{
    Guard guard(k_new);
    return next_new_nothrow.get()(n, t);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept
{
    Guard guard(k_new_array);
    return next_new_array_nothrow.get()(n, t);
}
// Chosen by the compiler for types aligned more strictly than the default new alignment, for
// example alignas(64) on x86-64, where the default is 16.
void* operator new(std::size_t n, std::align_val_t a)
{
    Guard guard(k_new);
    return next_new_aligned.get()(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a)
{
    Guard guard(k_new_array);
    return next_new_array_aligned.get()(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept
{
    Guard guard(k_new);
    return next_new_aligned_nothrow.get()(n, a, t);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept
{
    Guard guard(k_new_array);
    return next_new_array_aligned_nothrow.get()(n, a, t);
}

void operator delete(void* p) noexcept { forward_delete(k_delete, next_delete, p); }
void operator delete[](void* p) noexcept { forward_delete(k_delete_array, next_delete_array, p); }
void operator delete(void* p, std::size_t n) noexcept { forward_delete(k_delete, next_delete_sized, p, n); }
void operator delete[](void* p, std::size_t n) noexcept { forward_delete(k_delete_array, next_delete_array_sized, p, n); }
void operator delete(void* p, const std::nothrow_t& t) noexcept
{
    // Spelling out the template arguments keeps the tag a reference; deduction would make Args a
    // plain std::nothrow_t and pass a copy. The compiler calls this form itself when a constructor
    // throws in a new (std::nothrow) expression.
    forward_delete<DeleteNothrow, const std::nothrow_t&>(k_delete, next_delete_nothrow, p, t);
}
void operator delete[](void* p, const std::nothrow_t& t) noexcept
{
    forward_delete<DeleteNothrow, const std::nothrow_t&>(k_delete_array, next_delete_array_nothrow, p, t);
}
void operator delete(void* p, std::align_val_t a) noexcept { forward_delete(k_delete, next_delete_aligned, p, a); }
void operator delete[](void* p, std::align_val_t a) noexcept
{
    forward_delete(k_delete_array, next_delete_array_aligned, p, a);
}
void operator delete(void* p, std::size_t n, std::align_val_t a) noexcept
{
    forward_delete(k_delete, next_delete_sized_aligned, p, n, a);
}
void operator delete[](void* p, std::size_t n, std::align_val_t a) noexcept
{
    forward_delete(k_delete_array, next_delete_array_sized_aligned, p, n, a);
}
void operator delete(void* p, std::align_val_t a, const std::nothrow_t& t) noexcept
{
    // Explicit arguments fill the template parameters in order, F first, so align_val_t has to be
    // listed before the reference to the tag can be.
    forward_delete<DeleteAlignedNothrow, std::align_val_t, const std::nothrow_t&>(
        k_delete, next_delete_aligned_nothrow, p, a, t);
}
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t& t) noexcept
{
    forward_delete<DeleteAlignedNothrow, std::align_val_t, const std::nothrow_t&>(
        k_delete_array, next_delete_array_aligned_nothrow, p, a, t);
}
