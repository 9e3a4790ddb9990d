// jemalloc's built-in options for the vorx executable (the MALLOC_CONF variable still overrides
// them): every extent on transparent huge pages, so that a fresh image or network buffer costs
// one page fault per 2 MiB instead of one per 4 KiB.
extern "C" {
// NOLINTNEXTLINE: jemalloc reads this global by name at start-up.
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
