// vorx: reads the text in a PNG or JPEG image, once or as a daemon.
#include "cli/run.hpp"

int main(int argc, char** argv) { return vorx::cli::vorx_main(argc, argv); }
