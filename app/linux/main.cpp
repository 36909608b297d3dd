// The Linux entry point: hands the command line to the toolkit (Qt's own options) and runs.
#include "app/Startup.h"

int main(int argc, char** argv) { return RunMemrelease(argc, argv); }
