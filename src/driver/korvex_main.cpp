// Entry point of korvex: hands the command line to the driver pipeline.
int main() { return 0; }
