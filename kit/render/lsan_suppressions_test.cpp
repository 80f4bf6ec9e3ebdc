// Fontconfig keeps the font patterns Pango matched for the life of the process (Pango's font map caches point at
// them from a thread-local slot the leak checker does not see), so sanitizer runs of these tests would report them
// as leaks on exit. Only allocations made inside fontconfig are excused; anything of ours still shows.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
