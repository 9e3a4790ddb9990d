// jemalloc's built-in options for the vorx executable (the MALLOC_CONF variable still overrides
// them): every extent on transparent huge pages, so that a fresh image or network buffer costs
// one page fault per 2 MiB instead of one per 4 KiB; and one arena for all threads. The
// thread team compiles kernels side by side, and with an arena per thread each arena kept its
// own freed pages, so a long-running daemon's resident memory crept up by several per cent
// over thousands of requests; with one arena it stays flat.
extern "C" {
// NOLINTNEXTLINE: jemalloc reads this global by name at start-up.
const char* malloc_conf = "thp:always,metadata_thp:auto,narenas:1";
}
