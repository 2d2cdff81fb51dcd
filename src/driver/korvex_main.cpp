// Entry point of korvex: hands the command line to the driver pipeline.
#include "driver/driver.h"

int main(int argc, char** argv) { return korvex::KorvexMain(argc, argv); }
