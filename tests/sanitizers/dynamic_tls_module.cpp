// A loadable module with a thread-local variable of its own, for the leak-check test: a
// module loaded at run time keeps such variables in a block the loader allocates on each
// thread's first use, which is what the sanitizer's leak check must scan safely.
extern "C" char* dynamic_tls_block() {
    static thread_local char bytes[8];
    return bytes;
}
